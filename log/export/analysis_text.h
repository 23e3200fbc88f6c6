#pragma once

// A record's texts in the forms analysis programs read without help (CSV, JSON Lines): numbers
// with a point and no grouping, the clocks as ISO 8601.

#include <optional>
#include <string_view>

namespace ionlog {

// Room for the longest text of a double in plain decimal digits.
struct NumberTextRoom {
  char bytes[400];
};

// `value` as plain decimal digits with '.' as the decimal point, as few as read back to the
// same double ("6.86", "-0.0015", "40.5", "12345"), in `room`. `value` must be finite.
std::string_view PlainNumberText(double value, NumberTextRoom& room);

// The number a VALUE or temperature text stands for (either decimal separator, an exponent, a
// trailing "°C"), or nothing for a placeholder or any other text.
std::optional<double> ReadingNumber(std::string_view text);

// Room for "yyyy-mm-ddThh:mm:ss".
struct IsoTextRoom {
  char bytes[20];
};

// The moment of a log clock's DATE "dd.mm.yy" and TIME "hh:mm:ss" texts as ISO 8601 without a
// zone ("2026-12-16T14:03:27"), in `room`; "" when either does not read as a valid date or time.
std::string_view IsoDateTimeText(std::string_view date, std::string_view time, IsoTextRoom& room);

}  // namespace ionlog

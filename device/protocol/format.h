#pragma once

// Display texts of a reading: value, temperature, time and date. Locale-free and
// thread-safe (std::to_chars, no printf, no global state); the decimal and time separators are
// arguments, so the shell passes the user's regional settings and tests pass "." and ":".
//
// Choices made where the meter's documentation says nothing:
// - Rounding is exact on the binary value, ties to even, as printf does in C (a single widened to
//   double is exact, so a tie only happens for values such as 0.125 -> "0.12", 0.375 -> "0.38").
// - An infinite value in the "%4.0f " branch (mV) gives "+INF " / "-INF ", in the scientific branch
//   "+INF" / "-INF"; in the p-value, °C and °T branches it is above the threshold ("  -- ").

#include <cstdint>
#include <string>
#include <string_view>

namespace ionlog {

// The VALUE text of a value that is not NaN, by the rule that the unit code selects. (A NaN gives
// an empty text; MakeRecordValues leaves VALUE not supplied instead of calling this.)
std::string FormatValueText(std::uint8_t unit_code, float value,
                            std::string_view decimal_separator);

// The T text of a temperature that is not NaN: "%-.2f °C" when |t| <= 999.99, else " " (also
// for an infinity). A NaN gives an empty text.
std::string FormatTemperatureText(float temperature, std::string_view decimal_separator);

// "hh:nn:ss" with the given time separator in place of ':' (two digits each).
std::string FormatTimeText(int hour, int minute, int second, std::string_view time_separator);

// "dd.mm.yy": day, month and the last two digits of the year, joined by full stops.
std::string FormatDateText(int day, int month, int year);

}  // namespace ionlog

#pragma once

// Numbers and moments from the texts of a log record, whatever regional setting the program
// wrote them under: the VALUE and T texts, and a DATE "dd.mm.yy" with a TIME "hh:mm:ss".

#include <cstdint>
#include <optional>
#include <string_view>

namespace ionlog {

// The number of a VALUE text: blanks around it are ignored, its decimal separator may be '.'
// or ',' ("6.86 ", " 6,86", "4.05E+001", "-1,23E-002"). The placeholder "  -- ", "+INF", an
// empty text and any other text give nothing: a gap, never a zero.
std::optional<double> ParseReadingNumber(std::string_view text);

// A VALUE text read as ParseReadingNumber reads it, with the decimals the text is written with:
// "7.00" has two (the number alone would say none), "7" none, "-0,125" three; an exponent
// moves them ("4.05E+001" has one, "1.5E-002" three, "5E+003" none).
struct WrittenNumber {
  double value = 0;
  int decimals = 0;
};
std::optional<WrittenNumber> ParseReadingValue(std::string_view text);

// The number of a temperature text such as "21.95 °C" or "21,95 °C" (the unit may be missing).
std::optional<double> ParseTemperatureText(std::string_view text);

// A date of the log's clocks (years 2000 to 2099) and a time of day.
struct ClockDate {
  int year = 2000;
  int month = 1;
  int day = 1;
};
struct ClockTime {
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The date of a text "dd.mm.yy" (any separator between the three two-digit numbers), read as a
// year from 2000 to 2099; nothing unless it is a valid date.
std::optional<ClockDate> ParseDateText(std::string_view date);
// The time of day of a text of three two-digit numbers with any separator between them
// ("14:07:09", "14.07.09", "14h07m09"); nothing unless it is a valid time of day.
std::optional<ClockTime> ParseTimeText(std::string_view time);

// Days from 2000-01-01 to `date`.
int64_t DaysSince2000(const ClockDate& date);

// Seconds from 2000-01-01 00:00:00 to the moment of a date "dd.mm.yy" (years 2000 to 2099) and
// a time of three two-digit numbers with any separator between them ("14:07:09", "14.07.09",
// "14h07m09"). Nothing when either does not read as a valid date or time of day.
std::optional<int64_t> ParseClockSeconds(std::string_view date, std::string_view time);

}  // namespace ionlog

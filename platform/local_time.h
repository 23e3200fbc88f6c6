#pragma once

// The computer's local calendar and clock as plain numbers.

#include <ctime>
#include <string>

namespace ionlog {

// A date and time of the local clock (year in full, month and day from 1).
struct LocalDateTime {
  int year = 2000;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const LocalDateTime&) const = default;
};

// The Gregorian calendar's leap years, and the days of a month (1 to 12) of a year.
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// The local date and time of a moment (thread-safe).
LocalDateTime ToLocalDateTime(std::time_t moment);

// The computer's local date and time now.
LocalDateTime CurrentLocalDateTime();

// The local time of a moment in ISO 8601 with its offset from UTC, to the second:
// "2026-12-17T14:03:27+03:00" ("+00:00" for UTC itself).
std::string IsoLocalTimeWithOffset(std::time_t moment);

}  // namespace ionlog

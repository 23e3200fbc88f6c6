/*
 * Turns a time_t into local calendar fields through the C library, and derives the UTC offset by
 * reading one moment's local and UTC fields as if both were UTC and subtracting.
 */
#include "platform/local_time.h"

#include <cstdint>
#include <cstdio>

namespace ionlog {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1 to 12, since it indexes the table unchecked.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

LocalDateTime ToLocalDateTime(std::time_t moment) {
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &moment);
#else
  localtime_r(&moment, &local);
#endif
  return LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour,        local.tm_min,     local.tm_sec};
}

LocalDateTime CurrentLocalDateTime() { return ToLocalDateTime(std::time(nullptr)); }

namespace {

// Seconds from 1970-01-01 to a calendar date and time, read as UTC (days from the civil
// calendar, valid for every Gregorian date).
int64_t CivilSeconds(const std::tm& t) {
  int64_t year = t.tm_year + 1900;
  const int64_t month = t.tm_mon + 1;
  // Years run from March here, so a leap day comes last: January and February count to the year
  // before.
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + t.tm_mday - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // For 1970-01-01 the year is 1969, era 4, year_of_era 369, day_of_year 306 and day_of_era
  // 135080; 584388 + 135080 - 719468 = 0.
  const int64_t days = era * 146097 + day_of_era - 719468;
  return days * 86400 + t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
}

}  // namespace

std::string IsoLocalTimeWithOffset(std::time_t moment) {
  std::tm local{};
  std::tm utc{};
#if defined(_WIN32)
  localtime_s(&local, &moment);
  gmtime_s(&utc, &moment);
#else
  localtime_r(&moment, &local);
  gmtime_r(&moment, &utc);
#endif
  // The sign is printed apart from the magnitude: -210 minutes gives '-', 210 / 60 = 3 and 210 %
  // 60 = 30, so "-03:30".
  const int64_t offset_minutes = (CivilSeconds(local) - CivilSeconds(utc)) / 60;
  const int64_t magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                offset_minutes < 0 ? '-' : '+', static_cast<int>(magnitude / 60),
                static_cast<int>(magnitude % 60));
  return text;
}

}  // namespace ionlog

#include "log/table/reading_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "platform/local_time.h"
#include "platform/parse.h"

namespace ionlog {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Two digits at `pos`, advancing past them.
std::optional<int> TwoDigits(std::string_view text, std::size_t& pos) {
  if (pos + 2 > text.size() || !IsDigit(text[pos]) || !IsDigit(text[pos + 1])) {
    return std::nullopt;
  }
  const int number = (text[pos] - '0') * 10 + (text[pos + 1] - '0');
  pos += 2;
  return number;
}

// Skips a separator of one or more characters that are not digits; false when there is none.
bool SkipSeparator(std::string_view text, std::size_t& pos) {
  const std::size_t start = pos;
  while (pos < text.size() && !IsDigit(text[pos])) ++pos;
  return pos > start;
}

// Three two-digit numbers with a separator between each two: {first, second, third}.
std::optional<std::array<int, 3>> ThreeNumbers(std::string_view text) {
  // The program writes "dd.mm.yy" and "hh:mm:ss": read that form at once.
  if (text.size() == 8 && IsDigit(text[0]) && IsDigit(text[1]) && !IsDigit(text[2]) &&
      IsDigit(text[3]) && IsDigit(text[4]) && !IsDigit(text[5]) && IsDigit(text[6]) &&
      IsDigit(text[7])) {
    return std::array<int, 3>{(text[0] - '0') * 10 + (text[1] - '0'),
                              (text[3] - '0') * 10 + (text[4] - '0'),
                              (text[6] - '0') * 10 + (text[7] - '0')};
  }
  text = TrimBlanks(text);
  std::size_t pos = 0;
  std::array<int, 3> numbers{};
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && !SkipSeparator(text, pos)) return std::nullopt;
    const std::optional<int> number = TwoDigits(text, pos);
    if (!number) return std::nullopt;
    numbers[i] = *number;
  }
  if (pos != text.size()) return std::nullopt;
  return numbers;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// A plain decimal of at most 15 digits ("-123.456", "-123,456") without from_chars: its
// digits as a whole number and the power of ten are both exact doubles, so one division rounds
// correctly and gives what from_chars gives. Nothing for any other form.
std::optional<WrittenNumber> PlainDecimal(std::string_view text) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* at = text.data();
  const char* const end = at + text.size();
  const bool negative = at != end && *at == '-';
  if (negative) ++at;
  const char* const first_digit = at;
  const char* point = nullptr;
  uint64_t digits = 0;  // wraps past 19 digits, which the count below refuses anyway
  for (; at != end; ++at) {
    const unsigned digit = static_cast<unsigned char>(*at) - unsigned{'0'};
    if (digit <= 9) {
      digits = digits * 10 + digit;
    } else if ((*at == '.' || *at == ',') && point == nullptr && at != first_digit) {
      point = at;
    } else {
      return std::nullopt;
    }
  }
  const auto count = (end - first_digit) - (point != nullptr ? 1 : 0);
  const auto decimals = point != nullptr ? end - point - 1 : 0;
  if (count == 0 || count > 15 || (point != nullptr && decimals == 0)) return std::nullopt;
  const double value = static_cast<double>(digits) / kPowersOfTen[decimals];
  return WrittenNumber{negative ? -value : value, static_cast<int>(decimals)};
}

// The decimals of a number's text with '.' as its point and an optional exponent ("4.05E1":
// one): the digits after the point less the exponent, never fewer than none.
int WrittenDecimals(std::string_view number) {
  const std::size_t exponent_at = number.find_first_of("eE");
  const std::string_view mantissa = number.substr(0, exponent_at);
  const std::size_t point = mantissa.find('.');
  int64_t decimals =
      point == std::string_view::npos ? 0 : static_cast<int64_t>(mantissa.size() - point - 1);
  if (exponent_at != std::string_view::npos) {
    std::string_view exponent = number.substr(exponent_at + 1);
    if (!exponent.empty() && exponent.front() == '+') exponent.remove_prefix(1);
    // A number that read as finite has an exponent of a few digits.
    decimals -= ParseWholeNumber(exponent, 100000).value_or(0);
  }
  return static_cast<int>(std::clamp<int64_t>(decimals, 0, 100000));
}

}  // namespace

std::optional<WrittenNumber> ParseReadingValue(std::string_view text) {
  text = TrimBlanks(text);
  // The program's own plain forms at once: a chart reads millions of these.
  if (const std::optional<WrittenNumber> plain = PlainDecimal(text)) return plain;
  // Other forms brought to the one ParseDecimal reads: '.' as the decimal point and the
  // exponent's sign only when it is a minus ("4.05E+001" -> "4.05E001"): the first "E+" and
  // the first "e+" lose their plus. On the stack for the usual lengths.
  std::array<char, 64> room;
  std::string long_number;
  char* number = room.data();
  if (text.size() > room.size()) {
    long_number.resize(text.size());
    number = long_number.data();
  }
  std::size_t size = 0;
  bool upper_plus_dropped = false;
  bool lower_plus_dropped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+' && i > 0) {
      bool& dropped = text[i - 1] == 'E' ? upper_plus_dropped : lower_plus_dropped;
      if ((text[i - 1] == 'E' || text[i - 1] == 'e') && !dropped) {
        dropped = true;
        continue;
      }
    }
    number[size++] = c == ',' ? '.' : c;
  }
  const std::string_view normal(number, size);
  const std::optional<double> value = ParseDecimal(normal);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return WrittenNumber{*value, WrittenDecimals(normal)};
}

std::optional<double> ParseReadingNumber(std::string_view text) {
  const std::optional<WrittenNumber> number = ParseReadingValue(text);
  if (!number) return std::nullopt;
  return number->value;
}

std::optional<double> ParseTemperatureText(std::string_view text) {
  constexpr std::string_view kCelsius = "°C";
  text = TrimBlanks(text);
  if (text.ends_with(kCelsius)) text.remove_suffix(kCelsius.size());
  return ParseReadingNumber(text);
}

std::optional<ClockDate> ParseDateText(std::string_view date) {
  const auto day_month_year = ThreeNumbers(date);
  if (!day_month_year) return std::nullopt;
  const auto [day, month, year_in_century] = *day_month_year;
  const int year = 2000 + year_in_century;
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
  return ClockDate{year, month, day};
}

std::optional<ClockTime> ParseTimeText(std::string_view time) {
  const auto hour_minute_second = ThreeNumbers(time);
  if (!hour_minute_second) return std::nullopt;
  const auto [hour, minute, second] = *hour_minute_second;
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return ClockTime{hour, minute, second};
}

int64_t DaysSince2000(const ClockDate& date) {
  return DaysFromCivil(date.year, date.month, date.day) - DaysFromCivil(2000, 1, 1);
}

std::optional<int64_t> ParseClockSeconds(std::string_view date, std::string_view time) {
  const std::optional<ClockDate> day = ParseDateText(date);
  const std::optional<ClockTime> clock = day ? ParseTimeText(time) : std::nullopt;
  if (!clock) return std::nullopt;
  const int64_t days = DaysSince2000(*day);
  return days * kSecondsPerDay + clock->hour * 3600 + clock->minute * 60 + clock->second;
}

}  // namespace ionlog

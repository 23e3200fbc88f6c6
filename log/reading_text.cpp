#include "log/reading_text.h"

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
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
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

}  // namespace

std::optional<double> ParseReadingNumber(std::string_view text) {
  // The program's own forms brought to the one ParseDecimal reads: '.' as the decimal point and
  // the exponent's sign only when it is a minus ("4.05E+001" -> "4.05E001").
  std::string number(TrimBlanks(text));
  std::replace(number.begin(), number.end(), ',', '.');
  for (const char* plus : {"E+", "e+"}) {
    const std::size_t at = number.find(plus);
    if (at != std::string::npos) number.erase(at + 1, 1);
  }
  const std::optional<double> value = ParseDecimal(number);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

std::optional<double> ParseTemperatureText(std::string_view text) {
  constexpr std::string_view kCelsius = "°C";
  text = TrimBlanks(text);
  if (text.ends_with(kCelsius)) text.remove_suffix(kCelsius.size());
  return ParseReadingNumber(text);
}

std::optional<int64_t> ParseClockSeconds(std::string_view date, std::string_view time) {
  const auto day_month_year = ThreeNumbers(date);
  const auto hour_minute_second = ThreeNumbers(time);
  if (!day_month_year || !hour_minute_second) return std::nullopt;
  const auto [day, month, year_in_century] = *day_month_year;
  const auto [hour, minute, second] = *hour_minute_second;
  const int year = 2000 + year_in_century;
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const int64_t days = DaysFromCivil(year, month, day) - DaysFromCivil(2000, 1, 1);
  return days * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

}  // namespace ionlog

/*
 * Turns the statistics of a series into a row of texts in a fixed column order, in an exact and a
 * rounded form. The exact row writes doubles in their shortest round-trip form. The rounded row
 * sends the readings and their mean through FixedText, and the deviation and drift through
 * SignificantText, which picks a number of decimals and ends in FixedText as well. A statistic
 * that is absent becomes an empty text, so the columns keep their places.
 */
#include "log/series/statistics_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace ionlog {
namespace {

std::string ValueText(const std::optional<NumberedValue>& value) {
  return value ? StatisticsNumberText(value->value) : std::string();
}

std::string RecordText(const std::optional<NumberedValue>& value) {
  return value ? std::to_string(value->n) : std::string();
}

}  // namespace

std::string StatisticsNumberText(const std::optional<double>& value) {
  if (!value) return {};
  char buffer[64];
  // to_chars writes no terminating zero, so the string is built from the two ends.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *value);
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

std::vector<std::string> StatisticsTexts(const ReadingSeries& series,
                                         const SeriesStatistics& stats) {
  return {std::to_string(series.chan),
          series.unit,
          std::to_string(stats.count),
          StatisticsNumberText(stats.mean),
          StatisticsNumberText(stats.standard_deviation),
          ValueText(stats.minimum),
          RecordText(stats.minimum),
          ValueText(stats.maximum),
          RecordText(stats.maximum),
          ValueText(stats.first),
          ValueText(stats.last),
          StatisticsNumberText(stats.drift_per_hour)};
}

}  // namespace ionlog

namespace ionlog {

std::string FixedText(const std::optional<double>& value, int decimals) {
  if (!value || !std::isfinite(*value)) return {};
  // The largest double has 309 digits before the point, which leaves room for the sign, the point
  // and dozens of decimals.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, *value);
  std::string text = buffer;
  // A negative number that rounds to zero is zero.
  if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

std::string SignificantText(const std::optional<double>& value, int digits) {
  if (!value || !std::isfinite(*value)) return {};
  // Zero has no logarithm, so it can't go through the steps below.
  if (*value == 0) return "0";
  // The power of ten of the first digit after rounding (9.96 rounds to 10).
  int power = static_cast<int>(std::floor(std::log10(std::abs(*value))));
  // The size of the last digit kept. For 177.7 and two digits the power is 2 and the unit 10,
  // giving 180.
  double unit = std::pow(10.0, power - digits + 1);
  const double rounded = std::round(*value / unit) * unit;
  // 9.96 has power 0 and rounds to 10; without the step up it would be written "10.0", with three
  // digits.
  if (std::abs(rounded) >= std::pow(10.0, power + 1)) ++power;
  // Large numbers would ask for negative decimals: 180 gives 2 - 1 - 2 = -1, raised to 0.
  return FixedText(rounded, std::max(0, digits - 1 - power));
}

std::vector<std::string> RoundedStatisticsTexts(const ReadingSeries& series,
                                                const SeriesStatistics& stats) {
  // Readings such as "7.00" count two decimals, so they and their mean are written with three.
  const int decimals = stats.decimals + 1;
  auto value = [decimals](const std::optional<NumberedValue>& numbered) {
    return numbered ? FixedText(numbered->value, decimals) : std::string();
  };
  auto record = [](const std::optional<NumberedValue>& numbered) {
    return numbered ? std::to_string(numbered->n) : std::string();
  };
  return {std::to_string(series.chan),
          series.unit,
          std::to_string(stats.count),
          FixedText(stats.mean, decimals),
          SignificantText(stats.standard_deviation, 2),
          value(stats.minimum),
          record(stats.minimum),
          value(stats.maximum),
          record(stats.maximum),
          value(stats.first),
          value(stats.last),
          SignificantText(stats.drift_per_hour, 2)};
}

}  // namespace ionlog

#include "log/series/statistics_text.h"

#include <charconv>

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

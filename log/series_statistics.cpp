#include "log/series_statistics.h"

#include <cmath>

namespace ionlog {
namespace {

constexpr double kSecondsPerHour = 3600.0;

// The slope of value against time from the timed values of the range: a first pass for the
// means (as running means, which stay exact for equal inputs), a second for the centred sums.
std::optional<double> DriftPerHour(const ReadingSeries& series, RecordRange range) {
  int64_t count = 0;
  int64_t origin = 0;  // the first moment: keeps the times small before they are centred
  bool distinct_times = false;
  double mean_time = 0;
  double mean_value = 0;
  for (const SeriesPoint& point : series.points) {
    if (!point.value || !point.seconds || !range.Contains(point.n)) continue;
    if (count == 0) origin = *point.seconds;
    distinct_times = distinct_times || *point.seconds != origin;
    ++count;
    const double time = static_cast<double>(*point.seconds - origin);
    mean_time += (time - mean_time) / static_cast<double>(count);
    mean_value += (*point.value - mean_value) / static_cast<double>(count);
  }
  if (!distinct_times) return std::nullopt;
  double sum_tt = 0;
  double sum_tv = 0;
  for (const SeriesPoint& point : series.points) {
    if (!point.value || !point.seconds || !range.Contains(point.n)) continue;
    const double time = static_cast<double>(*point.seconds - origin) - mean_time;
    sum_tt += time * time;
    sum_tv += time * (*point.value - mean_value);
  }
  if (sum_tt <= 0) return std::nullopt;
  return sum_tv / sum_tt * kSecondsPerHour;
}

}  // namespace

SeriesStatistics ComputeSeriesStatistics(const ReadingSeries& series, RecordRange range) {
  SeriesStatistics stats;
  double mean = 0;
  double sum_squares = 0;  // of the deviations from the running mean (Welford's M2)
  for (const SeriesPoint& point : series.points) {
    if (!point.value || !range.Contains(point.n)) continue;
    const double value = *point.value;
    const NumberedValue numbered{value, point.n};
    ++stats.count;
    const double delta = value - mean;
    mean += delta / static_cast<double>(stats.count);
    sum_squares += delta * (value - mean);
    if (!stats.minimum || value < stats.minimum->value) stats.minimum = numbered;
    if (!stats.maximum || value > stats.maximum->value) stats.maximum = numbered;
    if (!stats.first) stats.first = numbered;
    stats.last = numbered;
  }
  if (stats.count >= 1) stats.mean = mean;
  if (stats.count >= 2) {
    stats.standard_deviation = std::sqrt(sum_squares / static_cast<double>(stats.count - 1));
  }
  stats.drift_per_hour = DriftPerHour(series, range);
  return stats;
}

}  // namespace ionlog

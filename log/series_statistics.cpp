/*
 * Computes the statistics of a series from scratch on each call and keeps no state between calls.
 * Both public functions pass a test of points to Compute, which gathers count, mean, deviation and
 * extremes in one pass, then hands the same test to DriftPerHour for up to two more. The test can
 * therefore run several times on one point and must answer alike each time.
 */
#include "log/series_statistics.h"

#include <cmath>

namespace ionlog {
namespace {

constexpr double kSecondsPerHour = 3600.0;

// The slope of value against time from the timed values of the range: a first pass for the
// means (as running means, which stay exact for equal inputs), a second for the centred sums.
template <typename Counts>
std::optional<double> DriftPerHour(const ReadingSeries& series, const Counts& counts) {
  int64_t count = 0;
  int64_t origin = 0;  // the first moment: keeps the times small before they are centred
  bool distinct_times = false;
  double mean_time = 0;
  double mean_value = 0;
  for (const SeriesPoint& point : series.points) {
    const std::optional<double> value = point.value();
    const std::optional<int64_t> seconds = point.seconds();
    // Points with a value but no moment are skipped here though Compute counts them, hence a count
    // and a mean of values separate from its own.
    if (!value || !seconds || !counts(point)) continue;
    if (count == 0) origin = *seconds;
    distinct_times = distinct_times || *seconds != origin;
    ++count;
    const double time = static_cast<double>(*seconds - origin);
    mean_time += (time - mean_time) / static_cast<double>(count);
    mean_value += (*value - mean_value) / static_cast<double>(count);
  }
  // Covers no timed points as well as a single shared moment; a slope needs two.
  if (!distinct_times) return std::nullopt;
  double sum_tt = 0;
  double sum_tv = 0;
  for (const SeriesPoint& point : series.points) {
    const std::optional<double> value = point.value();
    const std::optional<int64_t> seconds = point.seconds();
    if (!value || !seconds || !counts(point)) continue;
    // Times are measured from the same origin as in the first pass, or the mean would not fit
    // them.
    const double time = static_cast<double>(*seconds - origin) - mean_time;
    sum_tt += time * time;
    sum_tv += time * (*value - mean_value);
  }
  // Guards the division below.
  if (sum_tt <= 0) return std::nullopt;
  return sum_tv / sum_tt * kSecondsPerHour;
}

template <typename Counts>
SeriesStatistics Compute(const ReadingSeries& series, const Counts& counts) {
  SeriesStatistics stats;
  double mean = 0;
  double sum_squares = 0;  // of the deviations from the running mean (Welford's M2)
  for (const SeriesPoint& point : series.points) {
    const std::optional<double> read = point.value();
    if (!read || !counts(point)) continue;
    const double value = *read;
    const NumberedValue numbered{value, point.n()};
    ++stats.count;
    // For 1, 2, 6 the mean goes 1, 1.5, 3 and the sum 0, 0.5, 14; the deviation is then the root
    // of 14 / 2, about 2.65.
    const double delta = value - mean;
    mean += delta / static_cast<double>(stats.count);
    sum_squares += delta * (value - mean);
    // A later equal value does not replace the record already held.
    if (!stats.minimum || value < stats.minimum->value) stats.minimum = numbered;
    if (!stats.maximum || value > stats.maximum->value) stats.maximum = numbered;
    if (!stats.first) stats.first = numbered;
    stats.last = numbered;
  }
  if (stats.count >= 1) stats.mean = mean;
  // One reading has no spread, and count - 1 would divide by zero.
  if (stats.count >= 2) {
    stats.standard_deviation = std::sqrt(sum_squares / static_cast<double>(stats.count - 1));
  }
  stats.drift_per_hour = DriftPerHour(series, counts);
  return stats;
}

}  // namespace

SeriesStatistics ComputeSeriesStatistics(const ReadingSeries& series, RecordRange range) {
  return Compute(series, [&range](const SeriesPoint& point) { return range.Contains(point.n()); });
}

// `counts` must hold a function: calling an empty std::function throws std::bad_function_call.
SeriesStatistics ComputeSeriesStatistics(const ReadingSeries& series,
                                         const std::function<bool(const SeriesPoint&)>& counts) {
  return Compute(series, counts);
}

}  // namespace ionlog

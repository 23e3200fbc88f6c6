#include "log/series/series_statistics.h"

#include <algorithm>
#include <cmath>

namespace ionlog {
namespace {

constexpr double kSecondsPerHour = 3600.0;

constexpr double kPowersOfTen[kMostDecimals + 1] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};

// Whether `value` is written with no more than `decimals` decimals (to a double's precision).
bool HasDecimals(double value, int decimals) {
  const double scaled = value * kPowersOfTen[decimals];
  return std::abs(scaled - std::round(scaled)) <= 1e-9 * std::max(1.0, std::abs(scaled));
}

// The means of the timed values of a range, kept as running means (which stay exact for equal
// inputs) while the main pass walks the points: the first half of the drift.
struct TimedMeans {
  int64_t count = 0;
  int64_t origin = 0;  // the first moment: keeps the times small before they are centred
  bool distinct_times = false;
  double mean_time = 0;
  double mean_value = 0;

  void Add(int64_t seconds, double value) {
    if (count == 0) origin = seconds;
    distinct_times = distinct_times || seconds != origin;
    ++count;
    const double time = static_cast<double>(seconds - origin);
    mean_time += (time - mean_time) / static_cast<double>(count);
    mean_value += (value - mean_value) / static_cast<double>(count);
  }
};

// The slope of value against time, per hour, from the means and a second pass for the centred
// sums.
template <typename Counts>
std::optional<double> DriftPerHour(const ReadingSeries& series, const Counts& counts,
                                   const TimedMeans& means) {
  if (!means.distinct_times) return std::nullopt;
  double sum_tt = 0;
  double sum_tv = 0;
  for (const SeriesPoint& point : series.points) {
    const std::optional<double> value = point.value();
    const std::optional<int64_t> seconds = point.seconds();
    if (!value || !seconds || !counts(point)) continue;
    const double time = static_cast<double>(*seconds - means.origin) - means.mean_time;
    sum_tt += time * time;
    sum_tv += time * (*value - means.mean_value);
  }
  if (sum_tt <= 0) return std::nullopt;
  return sum_tv / sum_tt * kSecondsPerHour;
}

template <typename Counts>
SeriesStatistics Compute(const ReadingSeries& series, const Counts& counts) {
  SeriesStatistics stats;
  double mean = 0;
  double sum_squares = 0;  // of the deviations from the running mean (Welford's M2)
  TimedMeans timed;
  for (const SeriesPoint& point : series.points) {
    const std::optional<double> read = point.value();
    if (!read || !counts(point)) continue;
    const double value = *read;
    const NumberedValue numbered{value, point.n()};
    ++stats.count;
    const double delta = value - mean;
    mean += delta / static_cast<double>(stats.count);
    sum_squares += delta * (value - mean);
    if (!stats.minimum || value < stats.minimum->value) stats.minimum = numbered;
    if (!stats.maximum || value > stats.maximum->value) stats.maximum = numbered;
    if (!stats.first) stats.first = numbered;
    if (stats.decimals < kMostDecimals && !HasDecimals(value, stats.decimals)) {
      stats.decimals = DecimalsOf(value);
    }
    stats.last = numbered;
    if (const std::optional<int64_t> seconds = point.seconds()) timed.Add(*seconds, value);
  }
  if (stats.count >= 1) stats.mean = mean;
  if (stats.count >= 2) {
    stats.standard_deviation = std::sqrt(sum_squares / static_cast<double>(stats.count - 1));
  }
  stats.drift_per_hour = DriftPerHour(series, counts, timed);
  return stats;
}

}  // namespace

int DecimalsOf(double value) {
  if (!std::isfinite(value)) return 0;
  for (int decimals = 0; decimals < kMostDecimals; ++decimals) {
    if (HasDecimals(value, decimals)) return decimals;
  }
  return kMostDecimals;
}

SeriesStatistics ComputeSeriesStatistics(const ReadingSeries& series, RecordRange range) {
  return Compute(series, [&range](const SeriesPoint& point) { return range.Contains(point); });
}

RecordRange ActiveRecordRange(const DbfTable& table, std::optional<int64_t> first,
                              std::optional<int64_t> last) {
  RecordRange range;
  range.key = RangeKey::kRecno;
  const int64_t count = table.RecordCount();
  if (first) range.from = count + 1;  // until the first-th active record is found
  int64_t active = 0;
  for (int64_t recno = 1; recno <= count; ++recno) {
    if (table.IsDeleted(recno)) continue;
    ++active;
    if (first && active == *first) range.from = recno;
    if (last && active == *last) {
      range.to = recno;
      break;
    }
  }
  if (last && !range.to) range.to = count;
  return range;
}

SeriesStatistics ComputeSeriesStatistics(const ReadingSeries& series,
                                         const std::function<bool(const SeriesPoint&)>& counts) {
  return Compute(series, counts);
}

}  // namespace ionlog

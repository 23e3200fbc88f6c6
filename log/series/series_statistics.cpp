/*
 * Builds the statistics of a series in two passes. Add folds points one at a time into running
 * means, extremes and a sum of squares; CentredSums then walks the series again around the
 * finished means to prepare the drift. Result reads that state and leaves it as it was, so adding
 * can go on afterwards. Until CentredSums has run, Result gives no drift; once it has, Add carries
 * the drift's sums on by itself. ActiveRecordRange stands apart: it turns counts of undeleted
 * records into places in the file.
 */
#include "log/series/series_statistics.h"

#include <algorithm>
#include <cmath>

namespace ionlog {
namespace {

constexpr double kSecondsPerHour = 3600.0;

}  // namespace

// The point's value and moment as they count: nothing without a value.
void SeriesAccumulator::Add(const SeriesPoint& point) {
  const std::optional<double> read = point.value();
  if (!read) return;
  const double value = *read;
  const NumberedValue numbered{value, point.n()};
  ++stats_.count;
  // Welford's step multiplies the distance to the old mean by the distance to the new one, so the
  // mean must move between the two lines. For 2 then 4: delta is 2, the mean becomes 3, and 2 * (4
  // - 3) adds 2 to the sum.
  const double delta = value - mean_;
  mean_ += delta / static_cast<double>(stats_.count);
  sum_squares_ += delta * (value - mean_);
  // Strict comparisons keep the earliest record when a value repeats.
  if (!stats_.minimum || value < stats_.minimum->value) stats_.minimum = numbered;
  if (!stats_.maximum || value > stats_.maximum->value) stats_.maximum = numbered;
  if (!stats_.first) stats_.first = numbered;
  stats_.decimals = std::max(stats_.decimals, point.decimals());
  stats_.last = numbered;
  // A value without a moment has already counted above but stays out of the drift, so mean_value_
  // can differ from mean_.
  const std::optional<int64_t> seconds = point.seconds();
  if (!seconds) return;
  // The running means of the timed values (which stay exact for equal inputs), and the centred
  // sums carried on with them once they are known.
  if (timed_count_ == 0) origin_ = *seconds;
  // Comparing with the first moment is enough: if two moments differ, at least one of them differs
  // from it.
  distinct_times_ = distinct_times_ || *seconds != origin_;
  ++timed_count_;
  const double time = static_cast<double>(*seconds - origin_);
  const double time_delta = time - mean_time_;
  mean_time_ += time_delta / static_cast<double>(timed_count_);
  mean_value_ += (value - mean_value_) / static_cast<double>(timed_count_);
  // Both deltas were taken against the means before this point, or after it, on purpose. With (0
  // s, 1) then (10 s, 3), time_delta is 10 and the means become 5 and 2, so the sums grow by 50
  // and 10, just as centring both points would give.
  if (sums_known_) {
    sum_tt_ += time_delta * (time - mean_time_);
    sum_tv_ += time_delta * (value - mean_value_);
  }
}

void SeriesAccumulator::CentredSums(const ReadingSeries& series,
                                    const std::function<bool(const SeriesPoint&)>& counts) {
  // A second pass around the final means, so that a long run of equal values gives a drift of
  // exactly zero.
  sum_tt_ = 0;
  sum_tv_ = 0;
  // `counts` has to accept the same points that went through Add, because the means used here came
  // from those.
  for (const SeriesPoint& point : series.points) {
    const std::optional<double> value = point.value();
    const std::optional<int64_t> seconds = point.seconds();
    if (!value || !seconds || (counts && !counts(point))) continue;
    const double time = static_cast<double>(*seconds - origin_) - mean_time_;
    sum_tt_ += time * time;
    sum_tv_ += time * (*value - mean_value_);
  }
  sums_known_ = true;
}

SeriesAccumulator SeriesAccumulator::Of(const ReadingSeries& series,
                                        const std::function<bool(const SeriesPoint&)>& counts) {
  SeriesAccumulator accumulator;
  for (const SeriesPoint& point : series.points) {
    if (!counts || counts(point)) accumulator.Add(point);
  }
  accumulator.CentredSums(series, counts);
  return accumulator;
}

SeriesStatistics SeriesAccumulator::Result() const {
  SeriesStatistics stats = stats_;
  if (stats.count >= 1) stats.mean = mean_;
  if (stats.count >= 2) {
    stats.standard_deviation = std::sqrt(sum_squares_ / static_cast<double>(stats.count - 1));
  }
  // With a single moment the divisor would be zero. Sums of 50 and 10 give 0.2 per second, which
  // is 720 per hour.
  if (distinct_times_ && sums_known_ && sum_tt_ > 0) {
    stats.drift_per_hour = sum_tv_ / sum_tt_ * kSecondsPerHour;
  }
  return stats;
}

SeriesStatistics ComputeSeriesStatistics(const ReadingSeries& series, RecordRange range) {
  return SeriesAccumulator::Of(series,
                               [&range](const SeriesPoint& point) { return range.Contains(point); })
      .Result();
}

// With five records of which the second is deleted, `first` 2 and `last` 3 give places 3 to 4.
RecordRange ActiveRecordRange(const DbfTable& table, std::optional<int64_t> first,
                              std::optional<int64_t> last) {
  RecordRange range;
  range.key = RangeKey::kRecno;
  const int64_t count = table.RecordCount();
  // One past the end matches no record, so the range stays empty if the loop never reaches
  // `first`.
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
  // Fewer active records than `last`: the range runs to the end of the file.
  if (last && !range.to) range.to = count;
  return range;
}

SeriesStatistics ComputeSeriesStatistics(const ReadingSeries& series,
                                         const std::function<bool(const SeriesPoint&)>& counts) {
  return SeriesAccumulator::Of(series, counts).Result();
}

}  // namespace ionlog

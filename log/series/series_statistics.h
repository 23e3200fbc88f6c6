#pragma once

// Summary statistics of one series of readings, over all its records or a range of records.

#include <cstdint>
#include <functional>
#include <optional>

#include "log/series/reading_series.h"

namespace ionlog {

// Which number of a record a range reads.
enum class RangeKey {
  kRunningNumber,  // the N field; it starts again at 1 after 99999, so it can repeat
  kRecno,          // the record's place in the table file (1 = first, deleted ones counted)
};

// Records numbered from `from` to `to`, both included; a missing end is open.
struct RecordRange {
  std::optional<int64_t> from;
  std::optional<int64_t> to;
  RangeKey key = RangeKey::kRunningNumber;
  bool Contains(int64_t number) const {
    return (!from || number >= *from) && (!to || number <= *to);
  }
  bool Contains(const SeriesPoint& point) const {
    return Contains(key == RangeKey::kRunningNumber ? point.n() : point.recno());
  }
};

// The active records `first` to `last` of `table`, counted from 1 in table order (records
// marked deleted are not counted), as a range of places in the file. A missing end is open; a
// `first` past the last active record gives a range that holds nothing.
RecordRange ActiveRecordRange(const DbfTable& table, std::optional<int64_t> first,
                              std::optional<int64_t> last);

// A value with the record number N it came from.
struct NumberedValue {
  double value = 0;
  int64_t n = 0;
};

// Only values that read as numbers count; gaps are left out of everything.
struct SeriesStatistics {
  int64_t count = 0;
  std::optional<double> mean;                // count >= 1
  std::optional<double> standard_deviation;  // sample (n - 1); count >= 2
  std::optional<NumberedValue> minimum;      // the first record of the smallest value
  std::optional<NumberedValue> maximum;      // the first record of the largest value
  std::optional<NumberedValue> first;        // in record order
  std::optional<NumberedValue> last;
  // Least-squares slope of value against the point's moment, in value per hour; from the
  // values that have a moment, and only when they have at least two distinct moments.
  std::optional<double> drift_per_hour;
  // The most decimals any counted value's text has (up to kMostDecimals): what the readings
  // resolve ("7.00" counts two).
  int decimals = 0;
};

// The statistics of a series carried on point by point: Of() gives exactly what
// ComputeSeriesStatistics gives, and each Add() of a later point keeps them current in constant
// time (the centred sums of the drift carried on by the same updates as the means).
class SeriesAccumulator {
 public:
  static SeriesAccumulator Of(const ReadingSeries& series,
                              const std::function<bool(const SeriesPoint&)>& counts = {});
  void Add(const SeriesPoint& point);
  // Of() in two steps, for a caller that walks the points itself: Add() each point `counts`
  // accepts, in order, then CentredSums() over the same series.
  void CentredSums(const ReadingSeries& series,
                   const std::function<bool(const SeriesPoint&)>& counts = {});
  SeriesStatistics Result() const;

 private:
  SeriesStatistics stats_;  // count, extremes, first, last, decimals
  double mean_ = 0;
  double sum_squares_ = 0;  // of the deviations from the running mean (Welford's M2)
  int64_t timed_count_ = 0;
  int64_t origin_ = 0;  // the first moment: keeps the times small before they are centred
  bool distinct_times_ = false;
  double mean_time_ = 0;
  double mean_value_ = 0;
  bool sums_known_ = false;
  double sum_tt_ = 0;
  double sum_tv_ = 0;
};

// Mean and variance by Welford's updates and the slope from centred sums, so that a long run of
// equal values gives a deviation and a drift of zero rather than rounding noise.
SeriesStatistics ComputeSeriesStatistics(const ReadingSeries& series, RecordRange range = {});
// The same over the points `counts` accepts (the records selected in a grid, say).
SeriesStatistics ComputeSeriesStatistics(const ReadingSeries& series,
                                         const std::function<bool(const SeriesPoint&)>& counts);

}  // namespace ionlog

#pragma once

// Summary statistics of one series of readings, over all its records or a range of record
// numbers.

#include <cstdint>
#include <functional>
#include <optional>

#include "log/reading_series.h"

namespace ionlog {

// Record numbers (the N field) from `from` to `to`, both included; a missing end is open.
struct RecordRange {
  std::optional<int64_t> from;
  std::optional<int64_t> to;
  bool Contains(int64_t n) const { return (!from || n >= *from) && (!to || n <= *to); }
};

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
};

// Mean and variance by Welford's updates and the slope from centred sums, so that a long run of
// equal values gives a deviation and a drift of zero rather than rounding noise.
SeriesStatistics ComputeSeriesStatistics(const ReadingSeries& series, RecordRange range = {});
// The same over the points `counts` accepts (the records selected in a grid, say).
SeriesStatistics ComputeSeriesStatistics(const ReadingSeries& series,
                                         const std::function<bool(const SeriesPoint&)>& counts);

}  // namespace ionlog

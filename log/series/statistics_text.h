#pragma once

// The statistics of a series as texts, the same wherever they are shown: the chart window's
// table and `ionlog-tool stats`.

#include <optional>
#include <string>
#include <vector>

#include "log/series/reading_series.h"
#include "log/series/series_statistics.h"

namespace ionlog {

// The shortest text that reads back as the same double, with '.' whatever the locale; empty for
// nothing.
std::string StatisticsNumberText(const std::optional<double>& value);

// Channel, unit, count, mean, standard deviation, minimum and its N, maximum and its N, first,
// last and drift per hour. What is not known (the deviation of one reading, say) is empty.
std::vector<std::string> StatisticsTexts(const ReadingSeries& series,
                                         const SeriesStatistics& stats);

// The same rounded to what the readings support, as the chart window shows them and
// `ionlog-tool stats --rounded` prints them: the count whole; the mean, minimum, maximum, first
// and last with one decimal more than the readings have; the standard deviation and the drift
// to two significant digits (177.7 as "180", 0.2900 as "0.29").
std::vector<std::string> RoundedStatisticsTexts(const ReadingSeries& series,
                                                const SeriesStatistics& stats);

// `value` with `decimals` decimals ("6.860"); empty for nothing.
std::string FixedText(const std::optional<double>& value, int decimals);
// `value` to `digits` significant digits, with no exponent ("180", "0.29", "0"); empty for
// nothing.
std::string SignificantText(const std::optional<double>& value, int digits);

}  // namespace ionlog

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

}  // namespace ionlog

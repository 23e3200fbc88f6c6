#pragma once

// What of a series of readings a plot draws: at most a few points per pixel column, the first,
// smallest, largest and last of each, so that a plot of millions of readings draws in
// milliseconds and loses no spike.

#include <cstddef>
#include <functional>
#include <vector>

#include "log/series/reading_series.h"

namespace ionlog {

// Which number of a point is drawn.
enum class SeriesQuantity { kValue, kTemperature };

// One point to draw: its moment (seconds from 2000-01-01), its number and where it stands in the
// series' points.
struct PlotSample {
  double x = 0;
  double y = 0;
  std::size_t index = 0;
  bool operator==(const PlotSample&) const = default;
};

// A stretch of points without a gap between them: a plot draws it as one line.
using PlotRun = std::vector<PlotSample>;

// The moments from `x_from` to `x_to` (both included) across `columns` pixel columns.
struct PlotWindow {
  double x_from = 0;
  double x_to = 0;
  int columns = 1;
};

// The points of `series` whose moment lies in the window and that `counts` accepts (all when it
// is empty), as runs broken wherever a point has no number or no moment. Each run keeps at most
// four points per column: the first, the smallest, the largest and the last, in record order.
std::vector<PlotRun> DecimateSeries(const ReadingSeries& series, SeriesQuantity quantity,
                                    const PlotWindow& window,
                                    const std::function<bool(const SeriesPoint&)>& counts = {});

// The earliest and latest moment of the points of `series` that have `quantity`; false when none
// has both.
bool SeriesMomentRange(const ReadingSeries& series, SeriesQuantity quantity, double& from,
                       double& to);

}  // namespace ionlog

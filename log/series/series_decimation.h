#pragma once

// What of a series of readings a plot draws: at most a few points per pixel column, the first,
// smallest, largest and last of each, so that a plot of millions of readings draws in
// milliseconds and loses no spike.

#include <cstddef>
#include <functional>
#include <optional>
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
  // With the nearest point of a run on either side outside the window, so that a drawn line
  // runs to the window's edges (and across it when no point lies inside).
  bool edge_points = false;
  bool operator==(const PlotWindow&) const = default;
};

// The decimation of one series that can be carried on as the series grows at its end: Update
// takes the points not yet taken, so that an appended reading costs only its own point.
class SeriesDecimator {
 public:
  SeriesDecimator(SeriesQuantity quantity, const PlotWindow& window);

  // Takes the points of `series` from the first one not yet taken (the series must only have
  // grown since), those `counts` accepts (all when it is empty).
  void Update(const ReadingSeries& series,
              const std::function<bool(const SeriesPoint&)>& counts = {});
  std::size_t taken() const { return taken_; }
  const PlotWindow& window() const { return window_; }
  // The runs so far; only the last one may change with later points.
  std::vector<PlotRun> Runs() const;
  std::size_t RunCount() const;
  // Run `i` of Runs(), without copying the others.
  PlotRun RunAt(std::size_t i) const;

 private:
  // The points of one column of one run, as they arrive in record order.
  class ColumnBucket {
   public:
    bool empty() const { return count_ == 0; }
    int column() const { return column_; }
    void Start(int column, const PlotSample& sample);
    void Add(const PlotSample& sample);
    // The first, smallest, largest and last point, each once, in record order.
    void FlushInto(PlotRun& run) const;
    void Clear() { count_ = 0; }

   private:
    int column_ = 0;
    std::size_t count_ = 0;
    PlotSample first_, lowest_, highest_, last_;
  };

  void EndRun();
  PlotRun OpenRun() const;

  SeriesQuantity quantity_;
  PlotWindow window_;
  double per_column_ = 0;
  std::size_t taken_ = 0;
  std::vector<PlotRun> runs_;         // ended by a gap
  PlotRun run_;                       // the run still open, without its last column
  ColumnBucket bucket_;               // the open run's last column
  std::optional<PlotSample> before_;  // the run's latest point left of the window
  bool after_taken_ = false;          // the run has its point right of the window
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

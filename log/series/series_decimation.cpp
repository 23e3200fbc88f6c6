/*
 * Thins a series to at most four samples per run of neighbours sharing a plot column, keeping the
 * line's outline. Update takes the points not yet seen and sends each into the open bucket; a full
 * column is flushed into the open run, and a gap closes that run into runs_. The open run and
 * bucket stay alive between calls, so later points can extend them.
 */
#include "log/series/series_decimation.h"

#include <algorithm>
#include <array>
#include <optional>

namespace ionlog {
namespace {

std::optional<double> QuantityOf(const SeriesPoint& point, SeriesQuantity quantity) {
  return quantity == SeriesQuantity::kValue ? point.value() : point.temperature();
}

}  // namespace

void SeriesDecimator::ColumnBucket::Start(int column, const PlotSample& sample) {
  column_ = column;
  count_ = 1;
  first_ = lowest_ = highest_ = last_ = sample;
}

// Strict comparisons keep the earliest of equal extremes.
void SeriesDecimator::ColumnBucket::Add(const PlotSample& sample) {
  ++count_;
  if (sample.y < lowest_.y) lowest_ = sample;
  if (sample.y > highest_.y) highest_ = sample;
  last_ = sample;
}

// One sample may hold several roles, so sorting by index restores record order and puts repeats
// side by side: first and lowest 4, highest 6, last 9 gives 4, 6, 9.
void SeriesDecimator::ColumnBucket::FlushInto(PlotRun& run) const {
  if (count_ == 0) return;
  std::array<PlotSample, 4> kept = {first_, lowest_, highest_, last_};
  std::sort(kept.begin(), kept.end(),
            [](const PlotSample& a, const PlotSample& b) { return a.index < b.index; });
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i == 0 || kept[i].index != kept[i - 1].index) run.push_back(kept[i]);
  }
}

SeriesDecimator::SeriesDecimator(SeriesQuantity quantity, const PlotWindow& window)
    : quantity_(quantity), window_(window) {
  window_.columns = std::max(window_.columns, 1);
  const double width = window_.x_to - window_.x_from;
  // A window without width puts its points in column 0 instead of dividing by zero.
  per_column_ = width > 0 ? window_.columns / width : 0;
}

void SeriesDecimator::EndRun() {
  PlotRun run = OpenRun();
  if (!run.empty()) runs_.push_back(std::move(run));
  run_.clear();
  bucket_.Clear();
  before_.reset();
  after_taken_ = false;
}

// Works on a copy, so reading the result leaves the bucket open for more samples.
PlotRun SeriesDecimator::OpenRun() const {
  PlotRun run = run_;
  bucket_.FlushInto(run);
  return run;
}

// Resumes at taken_, so the series may only have grown since the last call, and the quantity and
// filter should stay the same; after a rebuild a new decimator is needed.
void SeriesDecimator::Update(const ReadingSeries& series,
                             const std::function<bool(const SeriesPoint&)>& counts) {
  const auto end = series.points.end();
  for (auto it = series.points.begin() + static_cast<std::ptrdiff_t>(taken_); it != end;
       ++it, ++taken_) {
    const SeriesPoint& point = *it;
    // A point filtered out is skipped without breaking the line, unlike a gap.
    if (counts && !counts(point)) continue;
    const std::optional<double> y = QuantityOf(point, quantity_);
    const std::optional<int64_t> seconds = point.seconds();
    if (!y || !seconds) {
      EndRun();  // a gap breaks the line
      continue;
    }
    const double x = static_cast<double>(*seconds);
    const PlotSample sample{x, *y, taken_};
    if (x < window_.x_from) {
      // Each earlier point replaces the one before, leaving the nearest in record order to lead
      // into the window.
      if (window_.edge_points && run_.empty() && bucket_.empty()) before_ = sample;
      continue;
    }
    if (x > window_.x_to) {
      // Having before_ is enough, so a line that crosses the window with no point inside is still
      // drawn. The bucket is flushed first to keep record order.
      if (window_.edge_points && !after_taken_ && (before_ || !run_.empty() || !bucket_.empty())) {
        if (before_) run_.push_back(*before_);
        before_.reset();
        bucket_.FlushInto(run_);
        bucket_.Clear();
        run_.push_back(sample);
        after_taken_ = true;
      }
      continue;
    }
    if (after_taken_) continue;  // the line has left the window
    if (before_) {
      run_.push_back(*before_);
      before_.reset();
    }
    // A point at x_to would land one column too far: for 0 to 100 in 10 columns, x = 100 gives 10,
    // clamped to 9.
    const int column =
        std::min(static_cast<int>((x - window_.x_from) * per_column_), window_.columns - 1);
    if (!bucket_.empty() && bucket_.column() == column) {
      bucket_.Add(sample);
    } else {
      bucket_.FlushInto(run_);
      bucket_.Start(column, sample);
    }
  }
}

// A waiting before_ alone is no run yet.
std::size_t SeriesDecimator::RunCount() const {
  return runs_.size() + (run_.empty() && bucket_.empty() ? 0 : 1);
}

PlotRun SeriesDecimator::RunAt(std::size_t i) const {
  return i < runs_.size() ? runs_[i] : OpenRun();
}

std::vector<PlotRun> SeriesDecimator::Runs() const {
  std::vector<PlotRun> runs = runs_;
  PlotRun open = OpenRun();
  if (!open.empty()) runs.push_back(std::move(open));
  return runs;
}

std::vector<PlotRun> DecimateSeries(const ReadingSeries& series, SeriesQuantity quantity,
                                    const PlotWindow& window,
                                    const std::function<bool(const SeriesPoint&)>& counts) {
  SeriesDecimator decimator(quantity, window);
  decimator.Update(series, counts);
  return decimator.Runs();
}

// Leaves `from` and `to` untouched when it returns false.
bool SeriesMomentRange(const ReadingSeries& series, SeriesQuantity quantity, double& from,
                       double& to) {
  bool found = false;
  for (const SeriesPoint& point : series.points) {
    const std::optional<int64_t> seconds = point.seconds();
    if (!seconds || !QuantityOf(point, quantity)) continue;
    const double x = static_cast<double>(*seconds);
    from = found ? std::min(from, x) : x;
    to = found ? std::max(to, x) : x;
    found = true;
  }
  return found;
}

}  // namespace ionlog

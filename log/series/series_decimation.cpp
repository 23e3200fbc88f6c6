#include "log/series/series_decimation.h"

#include <algorithm>
#include <array>
#include <optional>

namespace ionlog {
namespace {

std::optional<double> QuantityOf(const SeriesPoint& point, SeriesQuantity quantity) {
  return quantity == SeriesQuantity::kValue ? point.value() : point.temperature();
}

// The points of one column of one run, as they arrive in record order.
class ColumnBucket {
 public:
  bool empty() const { return count_ == 0; }
  int column() const { return column_; }

  void Start(int column, const PlotSample& sample) {
    column_ = column;
    count_ = 1;
    first_ = lowest_ = highest_ = last_ = sample;
  }

  void Add(const PlotSample& sample) {
    ++count_;
    if (sample.y < lowest_.y) lowest_ = sample;
    if (sample.y > highest_.y) highest_ = sample;
    last_ = sample;
  }

  // The first, smallest, largest and last point, each once, in record order.
  void FlushInto(PlotRun& run) {
    if (count_ == 0) return;
    std::array<PlotSample, 4> kept = {first_, lowest_, highest_, last_};
    std::sort(kept.begin(), kept.end(),
              [](const PlotSample& a, const PlotSample& b) { return a.index < b.index; });
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (i == 0 || kept[i].index != kept[i - 1].index) run.push_back(kept[i]);
    }
    count_ = 0;
  }

 private:
  int column_ = 0;
  std::size_t count_ = 0;
  PlotSample first_, lowest_, highest_, last_;
};

}  // namespace

std::vector<PlotRun> DecimateSeries(const ReadingSeries& series, SeriesQuantity quantity,
                                    const PlotWindow& window,
                                    const std::function<bool(const SeriesPoint&)>& counts) {
  std::vector<PlotRun> runs;
  const int columns = std::max(window.columns, 1);
  const double width = window.x_to - window.x_from;
  const double per_column = width > 0 ? columns / width : 0;
  PlotRun run;
  ColumnBucket bucket;
  auto end_run = [&] {
    bucket.FlushInto(run);
    if (!run.empty()) runs.push_back(std::move(run));
    run.clear();
  };
  std::size_t index = 0;
  for (const SeriesPoint& point : series.points) {
    const std::size_t at = index++;
    if (counts && !counts(point)) continue;
    const std::optional<double> y = QuantityOf(point, quantity);
    const std::optional<int64_t> seconds = point.seconds();
    if (!y || !seconds) {
      end_run();  // a gap breaks the line
      continue;
    }
    const double x = static_cast<double>(*seconds);
    if (x < window.x_from || x > window.x_to) continue;
    const int column = std::min(static_cast<int>((x - window.x_from) * per_column), columns - 1);
    const PlotSample sample{x, *y, at};
    if (!bucket.empty() && bucket.column() == column) {
      bucket.Add(sample);
    } else {
      bucket.FlushInto(run);
      bucket.Start(column, sample);
    }
  }
  end_run();
  return runs;
}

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

#pragma once

#include <QChartView>
#include <QColor>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "log/series/axis_ticks.h"
#include "log/series/reading_series.h"
#include "log/series/series_decimation.h"

class QCategoryAxis;
class QScatterSeries;
class QXYSeries;

namespace ionlog {

// One line of a plot: a series of readings and which of its numbers is drawn.
struct PlotLine {
  const ReadingSeries* series = nullptr;
  SeriesQuantity quantity = SeriesQuantity::kValue;
  QString name;  // in the legend
  QString unit;  // after the number in a point's description
  QColor color;
};

// A drawn point, with what its description and a click need.
struct ShownPoint {
  double seconds = 0;
  double y = 0;
  int64_t n = 0;
  int64_t recno = 0;
  int line = 0;      // which of the drawn lines
  int decimals = 0;  // those of the reading's text, so that 7.00 is described as 7.00
};

// One plot of the chart window: the lines of one unit against time, drawn decimated to the
// plot's width, over round ticks. The wheel zooms the time around the pointer, a dragged band
// zooms to it and the right button zooms out; the plot only asks for the zoom or the new time
// window, the window decides. The point nearest the pointer, within a few pixels, is described; a
// click on it reports its record.
class ReadingPlot : public QChartView {
  Q_OBJECT

 public:
  // How near the pointer a point must be to be described or clicked.
  static constexpr double kPointerReach = 8;

  ReadingPlot(const QString& value_title, QWidget* parent = nullptr);
  ~ReadingPlot() override;

  // Draws `lines` over the time window (its ends on the ticks `time_ticks`), the points
  // `selected` accepts marked. `generation` changes whenever the series may have changed other
  // than by growing at their ends: while it, the lines and the window stay the same, only the
  // new points of each series are decimated and only the lines' last runs are set again.
  // `marks_version` changes whenever what `selected` accepts may have changed: while it stays
  // the same as well, the marks stay as they are (new points are never selected).
  void Draw(const std::vector<PlotLine>& lines, const PlotWindow& window,
            const AxisTicks& time_ticks, const std::function<bool(const SeriesPoint&)>& selected,
            uint64_t generation, uint64_t marks_version);
  void SetTimeTitle(const QString& title);
  // The axes as Draw would set them for lines whose points in the window span `low` to `high`
  // (low > high: none), without drawing: the plots can be aligned before their lines are
  // decimated to the width the alignment gives.
  void SetAxes(const AxisTicks& time_ticks, double low, double high);
  // Lines with their names and colours in the legend and no points yet, until the next Draw.
  void NameLines(const std::vector<PlotLine>& lines);
  // The next Draw decimates and sets every line again.
  void Forget() { lines_valid_ = false; }

  // The points drawn inside the time window (each line's runs in turn) and the marked ones.
  std::vector<ShownPoint> shown_points() const;
  int marked_count() const { return marked_count_; }
  // How often every line was decimated afresh (not only its new points).
  int line_rebuilds() const { return line_rebuilds_; }
  // The drawn point nearest to the pixel `at` of the view, and how far it is in pixels; false
  // when nothing is drawn.
  bool NearestPoint(const QPointF& at, ShownPoint& found, double& pixels) const;
  // The description of a point: "N 12   05.03.09 14:00:03   6.86 pH".
  QString Describe(const ShownPoint& point) const;
  // The pixel columns the lines are decimated to.
  int Columns() const;
  // The plot area the chart's own layout gives (the value axis' labels and title to its left).
  QRectF NaturalPlotArea();
  // Where the plot area's left and right edges may lie so that the first and last time labels,
  // centred on them, stay inside the chart: its width less the margins and half of each label.
  QRectF TimeLabelRoom() const;
  // Fixes the plot area's left and right edges, keeping its top and bottom.
  void SetPlotAreaEdges(double left, double right);
  QCategoryAxis* time_axis() const { return time_axis_; }
  QCategoryAxis* value_axis() const { return value_axis_; }

 signals:
  void timeWindowRequested(double from, double to);
  // The wheel: the time window scaled by `factor` (below 1 zooms in) around the moment `pivot`
  // under the pointer.
  void timeZoomRequested(double pivot, double factor);
  // Empty when no point is near the pointer.
  void pointHovered(const QString& description);
  void recordClicked(int64_t recno);
  // The view's size changed: the columns and ticks may have to follow.
  void resized();

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct LineState;

  void RebuildLines(const std::vector<PlotLine>& lines, const PlotWindow& window);
  // Takes every series (lines and marks) off the chart.
  void ClearLines();
  // Puts `series` on the chart with the line's name and colour, on both axes.
  void AddSeries(QXYSeries* series, const PlotLine& line);
  void SyncRuns(LineState& state, std::size_t from_run);
  void DrawMarks(const std::vector<PlotLine>& lines, const PlotWindow& window,
                 const std::function<bool(const SeriesPoint&)>& selected);
  void FitValueAxis();
  void SetValueRange(double low, double high);
  void OnAxisRangeChanged();
  void Hover(const QPointF& at);

  QCategoryAxis* time_axis_;
  QCategoryAxis* value_axis_;
  QScatterSeries* marks_ = nullptr;
  std::vector<std::unique_ptr<LineState>> lines_;
  PlotWindow window_;
  uint64_t generation_ = 0;
  uint64_t marks_version_ = 0;
  std::vector<QString> time_labels_, value_labels_;
  int marked_count_ = 0;
  int line_rebuilds_ = 0;
  bool drawing_ = false;
  bool lines_valid_ = false;
  QPoint pressed_at_;
  QString hovered_;
};

}  // namespace ionlog

#pragma once

#include <QChartView>
#include <QColor>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "log/series/reading_series.h"
#include "log/series/series_decimation.h"

class QDateTimeAxis;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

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
  int line = 0;  // which of the drawn lines
};

// One plot of the chart window: the lines of one unit against time, drawn decimated to the
// plot's width. The wheel zooms the time around the pointer, a dragged band zooms to it and the
// right button zooms out; the plot only asks for the new time window, the window decides. A
// pointed point is described, a clicked one reported.
class ReadingPlot : public QChartView {
  Q_OBJECT

 public:
  explicit ReadingPlot(const QString& title, QWidget* parent = nullptr);

  // Draws `lines` over the time window, the points `selected` accepts marked. The line data is
  // copied: the series may change after the call.
  void Draw(const std::vector<PlotLine>& lines, const PlotWindow& window,
            const std::function<bool(const SeriesPoint&)>& selected);

  // The points drawn (each line's runs in turn) and the marked ones, for the window's tests.
  const std::vector<ShownPoint>& shown_points() const { return shown_; }
  int marked_count() const { return marked_count_; }
  // The drawn point nearest to (`seconds`, `y`) of any line; false when nothing is drawn.
  bool NearestPoint(double seconds, double y, ShownPoint& found) const;
  // The description of a point: "N 12   05.03.09 14:00:03   6.86 pH".
  QString Describe(const ShownPoint& point) const;
  // The pixel columns the lines are decimated to.
  int Columns() const;

 signals:
  void timeWindowRequested(double from, double to);
  void pointHovered(const QString& description);
  void recordClicked(int64_t recno);

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  void AddRun(const PlotRun& run, const PlotLine& line, int line_index, bool first_of_line);
  void FitValueAxis();
  void OnAxisRangeChanged();

  QDateTimeAxis* time_axis_;
  QValueAxis* value_axis_;
  QScatterSeries* marks_ = nullptr;
  std::vector<ShownPoint> shown_;
  std::vector<QString> line_units_;
  int marked_count_ = 0;
  bool drawing_ = false;
};

}  // namespace ionlog

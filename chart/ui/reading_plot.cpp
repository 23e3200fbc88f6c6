#include "chart/ui/reading_plot.h"

#include <QDateTimeAxis>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

#include "chart/ui/plot_time.h"

namespace ionlog {
namespace {

constexpr double kWheelZoomIn = 0.8;  // of the time window per wheel step

QPointF ChartPoint(double seconds, double y) {
  return QPointF(static_cast<qreal>(AxisMsOfSeconds(seconds)), y);
}

}  // namespace

ReadingPlot::ReadingPlot(const QString& title, QWidget* parent)
    : QChartView(new QChart(), parent),
      time_axis_(new QDateTimeAxis()),
      value_axis_(new QValueAxis()) {
  chart()->setTitle(title);
  chart()->legend()->setAlignment(Qt::AlignRight);
  chart()->setMargins(QMargins(4, 4, 4, 4));
  time_axis_->setFormat(QStringLiteral("HH:mm:ss"));
  time_axis_->setTickCount(6);
  chart()->addAxis(time_axis_, Qt::AlignBottom);
  chart()->addAxis(value_axis_, Qt::AlignLeft);
  setRubberBand(QChartView::HorizontalRubberBand);
  setRenderHint(QPainter::Antialiasing, false);
  setMinimumHeight(160);
  connect(time_axis_, &QDateTimeAxis::rangeChanged, this, &ReadingPlot::OnAxisRangeChanged);
}

int ReadingPlot::Columns() const {
  // Before the first layout the plot area is not known yet: a common screen's width.
  const int width = static_cast<int>(chart()->plotArea().width());
  return width >= 50 ? width : 1000;
}

void ReadingPlot::Draw(const std::vector<PlotLine>& lines, const PlotWindow& window,
                       const std::function<bool(const SeriesPoint&)>& selected) {
  drawing_ = true;
  chart()->removeAllSeries();
  marks_ = nullptr;
  shown_.clear();
  line_units_.clear();
  marked_count_ = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const PlotLine& line = lines[i];
    line_units_.push_back(line.unit);
    const std::vector<PlotRun> runs = DecimateSeries(*line.series, line.quantity, window);
    for (std::size_t r = 0; r < runs.size(); ++r) {
      AddRun(runs[r], line, static_cast<int>(i), r == 0);
    }
  }
  if (selected) {
    marks_ = new QScatterSeries();
    marks_->setName(QStringLiteral("Выделенные"));
    marks_->setMarkerSize(7);
    marks_->setColor(QColor(255, 140, 0));
    marks_->setBorderColor(QColor(255, 140, 0));
    QList<QPointF> points;
    for (const PlotLine& line : lines) {
      for (const PlotRun& run : DecimateSeries(*line.series, line.quantity, window, selected)) {
        for (const PlotSample& sample : run) points.append(ChartPoint(sample.x, sample.y));
      }
    }
    marked_count_ = static_cast<int>(points.size());
    marks_->replace(points);
    chart()->addSeries(marks_);
    marks_->attachAxis(time_axis_);
    marks_->attachAxis(value_axis_);
  }
  time_axis_->setRange(QDateTime::fromMSecsSinceEpoch(AxisMsOfSeconds(window.x_from)),
                       QDateTime::fromMSecsSinceEpoch(AxisMsOfSeconds(window.x_to)));
  FitValueAxis();
  drawing_ = false;
}

void ReadingPlot::AddRun(const PlotRun& run, const PlotLine& line, int line_index,
                         bool first_of_line) {
  // A lone point between gaps draws no line: it is marked instead.
  QXYSeries* series = run.size() == 1 ? static_cast<QXYSeries*>(new QScatterSeries())
                                      : static_cast<QXYSeries*>(new QLineSeries());
  if (auto* scatter = qobject_cast<QScatterSeries*>(series)) {
    scatter->setMarkerSize(5);
    scatter->setBorderColor(line.color);
  }
  series->setName(line.name);
  series->setColor(line.color);
  QList<QPointF> points;
  points.reserve(static_cast<qsizetype>(run.size()));
  for (const PlotSample& sample : run) {
    const SeriesPoint& source = line.series->points[sample.index];
    points.append(ChartPoint(sample.x, sample.y));
    shown_.push_back({sample.x, sample.y, source.n(), source.recno(), line_index});
  }
  series->replace(points);
  chart()->addSeries(series);
  series->attachAxis(time_axis_);
  series->attachAxis(value_axis_);
  if (!first_of_line) {
    for (QLegendMarker* marker : chart()->legend()->markers(series)) marker->setVisible(false);
  }
  connect(series, &QXYSeries::hovered, this, [this](const QPointF& at, bool state) {
    ShownPoint point;
    if (state && NearestPoint(SecondsOfAxisMs(static_cast<qint64>(at.x())), at.y(), point)) {
      emit pointHovered(Describe(point));
    }
  });
  connect(series, &QXYSeries::clicked, this, [this](const QPointF& at) {
    ShownPoint point;
    if (NearestPoint(SecondsOfAxisMs(static_cast<qint64>(at.x())), at.y(), point)) {
      emit recordClicked(point.recno);
    }
  });
}

void ReadingPlot::FitValueAxis() {
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (const ShownPoint& point : shown_) {
    low = std::min(low, point.y);
    high = std::max(high, point.y);
  }
  if (shown_.empty()) {
    value_axis_->setRange(0, 1);
    return;
  }
  const double margin = high > low ? (high - low) * 0.05 : std::max(std::abs(high) * 0.01, 0.5);
  value_axis_->setRange(low - margin, high + margin);
}

bool ReadingPlot::NearestPoint(double seconds, double y, ShownPoint& found) const {
  // Distances in the plot's pixels, so that time and value weigh alike.
  const QRectF area = chart()->plotArea();
  const double from = SecondsOfAxisMs(time_axis_->min().toMSecsSinceEpoch());
  const double to = SecondsOfAxisMs(time_axis_->max().toMSecsSinceEpoch());
  const double x_scale = to > from ? area.width() / (to - from) : 1;
  const double y_range = value_axis_->max() - value_axis_->min();
  const double y_scale = y_range > 0 ? area.height() / y_range : 1;
  double best = std::numeric_limits<double>::infinity();
  for (const ShownPoint& point : shown_) {
    const double dx = (point.seconds - seconds) * x_scale;
    const double dy = (point.y - y) * y_scale;
    const double distance = dx * dx + dy * dy;
    if (distance < best) {
      best = distance;
      found = point;
    }
  }
  return !shown_.empty();
}

QString ReadingPlot::Describe(const ShownPoint& point) const {
  const QString unit = point.line >= 0 && point.line < static_cast<int>(line_units_.size())
                           ? line_units_[point.line]
                           : QString();
  return QStringLiteral("N %1   %2   %3 %4")
      .arg(point.n)
      .arg(MomentText(point.seconds))
      .arg(QLocale().toString(point.y, 'g', 10))
      .arg(unit)
      .trimmed();
}

void ReadingPlot::wheelEvent(QWheelEvent* event) {
  const double from = SecondsOfAxisMs(time_axis_->min().toMSecsSinceEpoch());
  const double to = SecondsOfAxisMs(time_axis_->max().toMSecsSinceEpoch());
  const QRectF area = chart()->plotArea();
  if (event->angleDelta().y() == 0 || area.width() <= 0 || !(to > from)) return;
  const double steps = event->angleDelta().y() / 120.0;
  const double factor = std::pow(kWheelZoomIn, steps);
  const double at_fraction =
      std::clamp((event->position().x() - area.left()) / area.width(), 0.0, 1.0);
  const double pivot = from + (to - from) * at_fraction;
  emit timeWindowRequested(pivot - (pivot - from) * factor, pivot + (to - pivot) * factor);
  event->accept();
}

void ReadingPlot::OnAxisRangeChanged() {
  // The rubber band and the right button change the axis themselves.
  if (drawing_) return;
  emit timeWindowRequested(SecondsOfAxisMs(time_axis_->min().toMSecsSinceEpoch()),
                           SecondsOfAxisMs(time_axis_->max().toMSecsSinceEpoch()));
}

}  // namespace ionlog

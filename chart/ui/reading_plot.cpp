/*
 * Draws the lines of one plot on a Qt chart, decimated to a time window, and turns mouse actions
 * into signals for its owner. Draw is the main path: it feeds the decimators, puts their runs on
 * the chart as series, then sets the marks and both axes. The points put on the chart are also
 * kept beside the series, and the value axis, hover and click work from that copy. A wheel step or
 * a rubber band becomes a request; the window drawn changes with the next Draw.
 */
#include "chart/ui/reading_plot.h"

#include <QCategoryAxis>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QMouseEvent>
#include <QScatterSeries>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

#include "chart/ui/plot_time.h"

namespace ionlog {
namespace {

// Two steps in leave 0.64 of the window; a step out multiplies by 1 / 0.8 = 1.25, which undoes a
// step in.
constexpr double kWheelZoomIn = 0.8;     // of the time window per wheel step
constexpr int kValueLabelRoom = 40;      // pixels of the value axis per label
constexpr int kClickSlack = 3;           // pixels a click may move and stay a click
constexpr int kTemperatureDecimals = 2;  // T is always written with two

// The labels of `ticks` as an axis shows them: numbers with the regional decimal separator.
// A category axis needs each label once; a moment's label that repeats (the same hour on two
// days) is told apart by zero-width spaces, which show nothing.
QStringList TickLabels(const AxisTicks& ticks, bool numbers) {
  QStringList labels;
  for (const AxisTick& tick : ticks.ticks) {
    QString label = QString::fromStdString(tick.label);
    // Time labels come with `numbers` false, so any dot in them stays.
    if (numbers) label.replace(QLatin1Char('.'), QLocale().decimalPoint());
    while (labels.contains(label)) label += QChar(0x200B);
    labels << label;
  }
  return labels;
}

// Sets the axis to the ticks; nothing when it has them already.
void SetTicks(QCategoryAxis* axis, const AxisTicks& ticks, bool numbers) {
  const QStringList labels = TickLabels(ticks, numbers);
  // The range is compared too: a rubber band changes the range but not the categories, and the
  // ticks' range must then be restored.
  if (labels == axis->categoriesLabels() && axis->min() == ticks.from && axis->max() == ticks.to) {
    return;
  }
  // Old categories go first, because append ignores a label the axis already has and a value not
  // above the last one.
  for (const QString& label : axis->categoriesLabels()) axis->remove(label);
  // Each tick ends a category, the first one just after the axis' start, so that every tick
  // has its label and grid line.
  axis->setStartValue(ticks.from - ticks.step * 1e-6);
  for (qsizetype i = 0; i < labels.size(); ++i) {
    axis->append(labels[i], ticks.ticks[static_cast<std::size_t>(i)].value);
  }
  axis->setRange(ticks.from, ticks.to);
}

}  // namespace

// What the plot keeps of one line between draws. The decimator is made for one quantity and
// window, so a change of either needs a new state. The chart owns the series in `runs`; `runs` and
// `run_points` share their indexes.
struct ReadingPlot::LineState {
  LineState(const PlotLine& line, const PlotWindow& window)
      : line(line), decimator(line.quantity, window) {}
  PlotLine line;
  SeriesDecimator decimator;
  std::vector<QXYSeries*> runs;     // on the chart, one per run
  std::vector<PlotRun> run_points;  // what each shows
};

ReadingPlot::ReadingPlot(const QString& value_title, QWidget* parent)
    : QChartView(new QChart(), parent),
      time_axis_(new QCategoryAxis()),
      value_axis_(new QCategoryAxis()) {
  chart()->legend()->setAlignment(Qt::AlignTop);
  chart()->setMargins(QMargins(4, 4, 4, 4));
  for (QCategoryAxis* axis : {time_axis_, value_axis_}) {
    // By default a label stands in the middle of its category, between two ticks.
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  }
  value_axis_->setTitleText(value_title);
  chart()->addAxis(time_axis_, Qt::AlignBottom);
  chart()->addAxis(value_axis_, Qt::AlignLeft);
  setRubberBand(QChartView::HorizontalRubberBand);
  setRenderHint(QPainter::Antialiasing, false);
  setMinimumHeight(160);
  // Without tracking, moves arrive only while a button is held, and hovering would show nothing.
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
  connect(time_axis_, &QValueAxis::rangeChanged, this, &ReadingPlot::OnAxisRangeChanged);
}

// Defined here because LineState is a complete type only in this file.
ReadingPlot::~ReadingPlot() = default;

void ReadingPlot::SetTimeTitle(const QString& title) { time_axis_->setTitleText(title); }

int ReadingPlot::Columns() const {
  // Before the first layout the plot area is not known yet: a common screen's width.
  const int width = static_cast<int>(chart()->plotArea().width());
  return width >= 50 ? width : 1000;
}

// Carries the lines on when the generation, the window and the lines' descriptions match the last
// draw, and rebuilds them otherwise. The series pointers are kept after the call, and hovering and
// clicking read through them, so the series must outlive their use here.
void ReadingPlot::Draw(const std::vector<PlotLine>& lines, const PlotWindow& window,
                       const AxisTicks& time_ticks,
                       const std::function<bool(const SeriesPoint&)>& selected, uint64_t generation,
                       uint64_t marks_version) {
  // Keeps OnAxisRangeChanged quiet: setting the ticks would otherwise request a new time window in
  // the middle of the draw.
  drawing_ = true;
  bool same = lines_valid_ && generation == generation_ && window == window_ &&
              lines.size() == lines_.size();
  for (std::size_t i = 0; same && i < lines.size(); ++i) {
    const PlotLine& had = lines_[i]->line;
    same = had.series == lines[i].series && had.quantity == lines[i].quantity &&
           had.name == lines[i].name && had.color == lines[i].color;
  }
  if (same) {
    // Only the new points: the runs before the last one are final.
    for (auto& state : lines_) {
      // The last run may still have grown: with 3 runs before and 4 now, runs 2 and 3 are synced.
      const std::size_t runs_before = state->decimator.RunCount();
      state->decimator.Update(*state->line.series);
      SyncRuns(*state, runs_before > 0 ? runs_before - 1 : 0);
    }
  } else {
    RebuildLines(lines, window);
  }
  generation_ = generation;
  // Must be stored before FitValueAxis, which leaves out the points outside it.
  window_ = window;
  lines_valid_ = true;
  // A rebuild has removed the marks along with the lines, so they are made again even at an
  // unchanged version.
  if (!same || marks_version != marks_version_) DrawMarks(lines, window, selected);
  marks_version_ = marks_version;
  SetTicks(time_axis_, time_ticks, false);
  FitValueAxis();
  drawing_ = false;
}

// removeAllSeries deletes the series, so `marks_` and the run pointers would dangle if they were
// kept.
void ReadingPlot::ClearLines() {
  chart()->removeAllSeries();
  marks_ = nullptr;
  lines_.clear();
}

void ReadingPlot::AddSeries(QXYSeries* series, const PlotLine& line) {
  series->setName(line.name);
  series->setColor(line.color);
  // An axis can be attached only to a series that is already on the chart.
  chart()->addSeries(series);
  series->attachAxis(time_axis_);
  series->attachAxis(value_axis_);
}

// Puts empty series on the chart for the legend's sake. They are not entered in `lines_`, so the
// next Draw is made to rebuild, which clears them away.
void ReadingPlot::NameLines(const std::vector<PlotLine>& lines) {
  ClearLines();
  lines_valid_ = false;
  for (const PlotLine& line : lines) AddSeries(new QLineSeries(), line);
}

void ReadingPlot::RebuildLines(const std::vector<PlotLine>& lines, const PlotWindow& window) {
  ++line_rebuilds_;
  ClearLines();
  for (const PlotLine& line : lines) {
    auto state = std::make_unique<LineState>(line, window);
    state->decimator.Update(*line.series);
    SyncRuns(*state, 0);
    lines_.push_back(std::move(state));
  }
}

// Leaves the runs before `from_run` as they are on the chart. `from_run` must not exceed the
// number of runs already there, because new series are appended in order.
void ReadingPlot::SyncRuns(LineState& state, std::size_t from_run) {
  const std::size_t count = state.decimator.RunCount();
  state.run_points.resize(count);
  for (std::size_t r = from_run; r < count; ++r) {
    PlotRun run = state.decimator.RunAt(r);
    // A lone point between gaps draws no line: it is marked instead.
    const bool lone = run.size() == 1;
    QXYSeries* series = r < state.runs.size() ? state.runs[r] : nullptr;
    // A second point turns a lone run into a line, which needs another series class. removeSeries
    // hands ownership back, hence the delete.
    if (series != nullptr && (qobject_cast<QScatterSeries*>(series) != nullptr) != lone) {
      chart()->removeSeries(series);
      delete series;
      series = nullptr;
    }
    if (series == nullptr) {
      series = lone ? static_cast<QXYSeries*>(new QScatterSeries())
                    : static_cast<QXYSeries*>(new QLineSeries());
      if (auto* scatter = qobject_cast<QScatterSeries*>(series)) {
        scatter->setMarkerSize(5);
        scatter->setBorderColor(state.line.color);
      }
      AddSeries(series, state.line);
      // One legend entry per line: the first run's marker stands for the rest.
      if (r > 0) {
        for (QLegendMarker* marker : chart()->legend()->markers(series)) marker->setVisible(false);
      }
      if (r < state.runs.size()) {
        state.runs[r] = series;
      } else {
        state.runs.push_back(series);
      }
    }
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(run.size()));
    for (const PlotSample& sample : run) points.append(QPointF(sample.x, sample.y));
    series->replace(points);
    state.run_points[r] = std::move(run);
  }
}

// Marks are decimated from the full series with the selection as filter, not picked from the drawn
// points, so a selected point that the line's decimation dropped can still be marked.
void ReadingPlot::DrawMarks(const std::vector<PlotLine>& lines, const PlotWindow& window,
                            const std::function<bool(const SeriesPoint&)>& selected) {
  marked_count_ = 0;
  // An empty function means no selection; removing the series takes its legend entry away too.
  if (!selected) {
    if (marks_ != nullptr) {
      chart()->removeSeries(marks_);
      delete marks_;
      marks_ = nullptr;
    }
    return;
  }
  if (marks_ == nullptr) {
    marks_ = new QScatterSeries();
    marks_->setName(QStringLiteral("Выделенные"));
    marks_->setMarkerSize(7);
    marks_->setColor(QColor(255, 140, 0));
    marks_->setBorderColor(QColor(255, 140, 0));
    chart()->addSeries(marks_);
    marks_->attachAxis(time_axis_);
    marks_->attachAxis(value_axis_);
  }
  PlotWindow inside = window;
  inside.edge_points = false;
  QList<QPointF> points;
  for (const PlotLine& line : lines) {
    for (const PlotRun& run : DecimateSeries(*line.series, line.quantity, inside, selected)) {
      for (const PlotSample& sample : run) points.append(QPointF(sample.x, sample.y));
    }
  }
  // Counts the marks drawn after decimation, which can be fewer than the selected points.
  marked_count_ = static_cast<int>(points.size());
  marks_->replace(points);
}

std::vector<ShownPoint> ReadingPlot::shown_points() const {
  std::vector<ShownPoint> shown;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const LineState& state = *lines_[i];
    for (const PlotRun& run : state.run_points) {
      for (const PlotSample& sample : run) {
        if (sample.x < window_.x_from || sample.x > window_.x_to) continue;  // an edge point
        // `sample.index` is a position in the series' points, and leads back from a drawn sample
        // to its record.
        const SeriesPoint& source = state.line.series->points[sample.index];
        const int decimals = state.line.quantity == SeriesQuantity::kTemperature
                                 ? kTemperatureDecimals
                                 : source.decimals();
        shown.push_back(
            {sample.x, sample.y, source.n(), source.recno(), static_cast<int>(i), decimals});
      }
    }
  }
  return shown;
}

// Points beyond the window would stretch the axis for values nobody sees, so they are left out.
void ReadingPlot::FitValueAxis() {
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (const auto& state : lines_) {
    for (const PlotRun& run : state->run_points) {
      for (const PlotSample& sample : run) {
        if (sample.x < window_.x_from || sample.x > window_.x_to) continue;
        low = std::min(low, sample.y);
        high = std::max(high, sample.y);
      }
    }
  }
  SetValueRange(low, high);
}

void ReadingPlot::SetValueRange(double low, double high) {
  // With no points, low is +infinity and high is -infinity; the axis then shows 0 to 1. The
  // negated test catches NaN as well.
  if (!(high >= low)) {
    low = 0;
    high = 1;
  }
  // Below 40 pixels the height is taken as not laid out yet, and 200 is assumed.
  const int height = static_cast<int>(chart()->plotArea().height());
  SetTicks(value_axis_, ValueTicks(low, high, height >= 40 ? height : 200, kValueLabelRoom), true);
}

// Sets both axes without touching the lines; the caller gives the value range, as there may be no
// points to fit.
void ReadingPlot::SetAxes(const AxisTicks& time_ticks, double low, double high) {
  drawing_ = true;
  SetTicks(time_axis_, time_ticks, false);
  SetValueRange(low, high);
  drawing_ = false;
}

// Finds the closest shown point by pixel distance, the first one on a tie. On false, `found` is
// unchanged and must not be used.
bool ReadingPlot::NearestPoint(const QPointF& at, ShownPoint& found, double& pixels) const {
  const QRectF area = chart()->plotArea();
  const double x_range = time_axis_->max() - time_axis_->min();
  const double y_range = value_axis_->max() - value_axis_->min();
  if (!(x_range > 0) || !(y_range > 0)) return false;
  const QPointF scene = mapToScene(at.toPoint());
  double best = std::numeric_limits<double>::infinity();
  for (const ShownPoint& point : shown_points()) {
    const double x = area.left() + (point.seconds - time_axis_->min()) / x_range * area.width();
    // Pixels grow downwards while values grow upwards, so y is measured from the bottom.
    const double y = area.bottom() - (point.y - value_axis_->min()) / y_range * area.height();
    const double distance = std::hypot(x - scene.x(), y - scene.y());
    if (distance < best) {
      best = distance;
      found = point;
    }
  }
  pixels = best;
  return std::isfinite(best);
}

QString ReadingPlot::Describe(const ShownPoint& point) const {
  // A line index out of range gives no unit, and trimming removes the space left before it.
  const QString unit = point.line >= 0 && point.line < static_cast<int>(lines_.size())
                           ? lines_[static_cast<std::size_t>(point.line)]->line.unit
                           : QString();
  return QStringLiteral("N %1   %2   %3 %4")
      .arg(point.n)
      .arg(MomentText(point.seconds))
      .arg(QLocale().toString(point.y, 'f', point.decimals))
      .arg(unit)
      .trimmed();
}

QRectF ReadingPlot::NaturalPlotArea() {
  // Giving up the fixed area and activating the layout would hand back the old fixed area (the
  // layout sees nothing to do), so a plot that grew would keep its narrower area: the chart's
  // layout is laid out afresh over the chart's whole size instead.
  chart()->setPlotArea(QRectF());
  chart()->layout()->setGeometry(QRectF(QPointF(0, 0), chart()->size()));
  return chart()->plotArea();
}

// The sides between which a plot area keeps its outer time labels inside the margins. Labels are
// centred on their ticks, so half of one sticks out: a first label 50 pixels wide needs 26.
QRectF ReadingPlot::TimeLabelRoom() const {
  const QRectF chart_rect(QPointF(0, 0), chart()->size());
  const QMarginsF margins = chart()->margins();
  const QStringList labels = time_axis_->categoriesLabels();
  const QFontMetricsF metrics(time_axis_->labelsFont());
  // A pixel more on either side for the rounding of the label's place.
  const double first = labels.isEmpty() ? 0 : metrics.horizontalAdvance(labels.first()) / 2 + 1;
  const double last = labels.isEmpty() ? 0 : metrics.horizontalAdvance(labels.last()) / 2 + 1;
  return QRectF(QPointF(chart_rect.left() + margins.left() + first, chart_rect.top()),
                QPointF(chart_rect.right() - margins.right() - last, chart_rect.bottom()));
}

// Moves only the sides: edges 60 and 770 give a width of 710, with top and height kept from the
// present area.
void ReadingPlot::SetPlotAreaEdges(double left, double right) {
  const QRectF natural = chart()->plotArea();
  chart()->setPlotArea(QRectF(left, natural.top(), right - left, natural.height()));
  chart()->layout()->activate();
}

void ReadingPlot::Hover(const QPointF& at) {
  ShownPoint point;
  double pixels = 0;
  const QString text =
      NearestPoint(at, point, pixels) && pixels <= kPointerReach ? Describe(point) : QString();
  // Moves around the same point repeat the text, so the signal goes out only when it changes.
  if (text == hovered_) return;
  hovered_ = text;
  emit pointHovered(text);
}

void ReadingPlot::wheelEvent(QWheelEvent* event) {
  // The moment under the pointer on the axis as drawn; the window scales the time window it
  // asked for (not the axis' ends, which are widened to round ticks), so steps compound.
  const double from = time_axis_->min();
  const double to = time_axis_->max();
  const QRectF area = chart()->plotArea();
  if (event->angleDelta().y() == 0 || area.width() <= 0 || !(to > from)) return;
  // A usual wheel notch is 120 units: 120 gives one step and factor 0.8, -120 gives 1.25. Finer
  // devices give fractions of a step.
  const double steps = event->angleDelta().y() / 120.0;
  const double at_fraction =
      std::clamp((event->position().x() - area.left()) / area.width(), 0.0, 1.0);
  emit timeZoomRequested(from + (to - from) * at_fraction, std::pow(kWheelZoomIn, steps));
  event->accept();
}

void ReadingPlot::mousePressEvent(QMouseEvent* event) {
  pressed_at_ = event->position().toPoint();
  QChartView::mousePressEvent(event);
}

void ReadingPlot::mouseMoveEvent(QMouseEvent* event) {
  QChartView::mouseMoveEvent(event);
  Hover(event->position());
}

void ReadingPlot::mouseReleaseEvent(QMouseEvent* event) {
  QChartView::mouseReleaseEvent(event);
  // The distance is the sum of both directions: 2 across and 1 down is a click, 2 and 2 is a drag.
  if (event->button() != Qt::LeftButton ||
      (event->position().toPoint() - pressed_at_).manhattanLength() > kClickSlack) {
    return;
  }
  ShownPoint point;
  double pixels = 0;
  if (NearestPoint(event->position(), point, pixels) && pixels <= kPointerReach) {
    emit recordClicked(point.recno);
  }
}

void ReadingPlot::leaveEvent(QEvent* event) {
  QChartView::leaveEvent(event);
  if (hovered_.isEmpty()) return;
  // Forgetting the text lets the same point be reported again when the pointer returns.
  hovered_.clear();
  emit pointHovered(QString());
}

void ReadingPlot::resizeEvent(QResizeEvent* event) {
  QChartView::resizeEvent(event);
  emit resized();
}

void ReadingPlot::OnAxisRangeChanged() {
  // The rubber band and the right button change the axis themselves.
  if (drawing_) return;
  emit timeWindowRequested(time_axis_->min(), time_axis_->max());
}

}  // namespace ionlog

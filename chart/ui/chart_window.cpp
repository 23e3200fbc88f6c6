#include "chart/ui/chart_window.h"

#include <QCategoryAxis>
#include <QCheckBox>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegendMarker>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "chart/ui/chart_picture.h"
#include "chart/ui/chart_report.h"
#include "chart/ui/reading_plot.h"
#include "chart/ui/statistics_table.h"
#include "log/export/grid_export.h"
#include "log/series/axis_ticks.h"
#include "log/series/report_pages.h"
#include "log/series/series_captions.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/host_name.h"
#include "widgets/dialogs.h"
#include "widgets/guarded.h"

namespace ionlog {
namespace {

constexpr int kTimeLabelRoom = 80;       // pixels of the time axis per label
constexpr double kShortestWindow = 1.0;  // seconds: the closest the wheel zooms in

QColor ChannelColor(int64_t chan) {
  static const QColor colors[] = {QColor(31, 119, 180),  QColor(214, 39, 40), QColor(44, 160, 44),
                                  QColor(148, 103, 189), QColor(140, 86, 75), QColor(23, 190, 207)};
  const auto count = static_cast<int64_t>(std::size(colors));
  return colors[((chan % count) + count) % count];
}

QString ChannelName(int64_t chan) { return QStringLiteral("Канал %1").arg(chan); }

QString TemperatureTitle() { return QString::fromStdString(QuantityCaption("°C")); }

}  // namespace

ChartWindow::ChartWindow(LogTable& log, Dialogs* dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window),
      log_(log),
      dialogs_(dialogs),
      follower_(std::make_unique<LogSeriesFollower>(log)) {
  setObjectName(QStringLiteral("ChartForm"));
  setWindowTitle(QStringLiteral("График"));
  BuildControls();
  // After the follower, so that the series are current when a notice arrives here.
  log_.AddObserver(this);
  // The statistics now, for the window's first size; the lines once the window is laid out (a
  // long series is decimated once, at the plots' real width, rather than first at a guessed
  // one).
  lines_wait_ = true;
  Redraw();
  lines_wait_ = false;
  ScheduleRedraw();
  // Wide enough at first for every column of the statistics.
  statistics_->resizeColumnsToContents();
  const int statistics_width =
      statistics_->horizontalHeader()->length() + 2 * statistics_->frameWidth() +
      statistics_->verticalScrollBar()->sizeHint().width() + layout()->contentsMargins().left() +
      layout()->contentsMargins().right();
  resize(std::max(900, statistics_width), 700);
}

ChartWindow::~ChartWindow() {
  log_.RemoveObserver(this);
  // The plots go while the window is whole: nothing they send may reach a half-gone window.
  for (ReadingPlot* plot : plots_) {
    plot->disconnect(this);
    delete plot;
  }
}

void ChartWindow::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout();
  temperature_box_ = new QCheckBox(QStringLiteral("Температура"), this);
  temperature_box_->setObjectName(QStringLiteral("TemperatureBox"));
  auto* reset = new QPushButton(QStringLiteral("Весь график"), this);
  reset->setObjectName(QStringLiteral("ResetZoomButton"));
  auto* save = new QPushButton(QStringLiteral("Сохранить рисунок..."), this);
  save->setObjectName(QStringLiteral("SavePictureButton"));
  auto* report = new QPushButton(QStringLiteral("Отчёт PDF..."), this);
  report->setObjectName(QStringLiteral("SaveReportButton"));
  auto* copy = new QPushButton(QStringLiteral("Копировать статистику"), this);
  copy->setObjectName(QStringLiteral("CopyStatisticsButton"));
  point_label_ = new QLabel(this);
  point_label_->setObjectName(QStringLiteral("PointLabel"));
  bar->addWidget(temperature_box_);
  bar->addWidget(reset);
  bar->addWidget(save);
  bar->addWidget(report);
  bar->addWidget(copy);
  bar->addSpacing(12);
  bar->addWidget(point_label_, 1);
  layout->addLayout(bar);

  auto* splitter = new QSplitter(Qt::Vertical, this);
  plot_area_ = new QWidget(splitter);
  plot_area_->setObjectName(QStringLiteral("PlotArea"));
  plot_layout_ = new QVBoxLayout(plot_area_);
  plot_layout_->setContentsMargins(0, 0, 0, 0);
  message_ = new QLabel(QStringLiteral("Нет показаний для графика"), plot_area_);
  message_->setObjectName(QStringLiteral("EmptyChartLabel"));
  message_->setAlignment(Qt::AlignCenter);
  plot_layout_->addWidget(message_);
  auto* lower = new QWidget(splitter);
  auto* lower_layout = new QVBoxLayout(lower);
  lower_layout->setContentsMargins(0, 0, 0, 0);
  statistics_caption_ = new QLabel(lower);
  statistics_caption_->setObjectName(QStringLiteral("StatisticsCaption"));
  statistics_ = new StatisticsTable(lower);
  statistics_->setMinimumHeight(150);  // the titles and four series
  lower_layout->addWidget(statistics_caption_);
  lower_layout->addWidget(statistics_);
  splitter->addWidget(plot_area_);
  splitter->addWidget(lower);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 1);
  layout->addWidget(splitter, 1);

  connect(temperature_box_, &QCheckBox::toggled, this, &ChartWindow::SetTemperatureShown);
  connect(reset, &QPushButton::clicked, this, &ChartWindow::ResetZoom);
  connect(save, &QPushButton::clicked, this,
          Guarded(this, dialogs_, [this] { SavePictureClick(); }));
  connect(report, &QPushButton::clicked, this,
          Guarded(this, dialogs_, [this] { SaveReportClick(); }));
  connect(copy, &QPushButton::clicked, statistics_, &StatisticsTable::CopyAll);
}

void ChartWindow::SetSelectedRecords(std::vector<int64_t> recnos) {
  std::sort(recnos.begin(), recnos.end());
  if (recnos.size() < 2) recnos.clear();
  if (recnos == selected_) return;
  selected_ = std::move(recnos);
  ForgetSelectionStatistics();
  ScheduleRedraw();
}

void ChartWindow::SetTemperatureShown(bool shown) {
  temperature_shown_ = shown;
  if (temperature_box_->isChecked() != shown) temperature_box_->setChecked(shown);
  ScheduleRedraw();
}

void ChartWindow::SetTimeWindow(double from, double to) {
  if (!(to > from)) return;
  zoom_ = PlotWindow{from, to, 1};
  ScheduleRedraw();
}

void ChartWindow::ZoomTime(double pivot, double factor) {
  if (!(factor > 0) || !std::isfinite(factor) || !std::isfinite(pivot)) return;
  // The window asked for, not the axis' ends widened to round ticks: otherwise a step that
  // narrows less than one tick lands on the same ticks again and the wheel stops.
  std::optional<PlotWindow> base = zoom_ ? zoom_ : everything_;
  if (!base || !(base->x_to > base->x_from)) {
    // One moment only: the axis as drawn.
    if (plots_.empty()) return;
    const QCategoryAxis* axis = plots_.front()->time_axis();
    base = PlotWindow{axis->min(), axis->max(), 1};
    if (!(base->x_to > base->x_from)) return;
  }
  const double span = base->x_to - base->x_from;
  if (factor < 1 && span * factor < kShortestWindow) {
    if (span <= kShortestWindow) return;
    factor = kShortestWindow / span;
  }
  const double from = pivot - (pivot - base->x_from) * factor;
  const double to = pivot + (base->x_to - pivot) * factor;
  if (factor > 1 && everything_ && from <= everything_->x_from && to >= everything_->x_to) {
    ResetZoom();
    return;
  }
  SetTimeWindow(from, to);
}

void ChartWindow::ResetZoom() {
  zoom_.reset();
  ScheduleRedraw();
}

void ChartWindow::SavePicture(const QString& path) {
  if (redraw_pending_) Redraw();  // what waits to be drawn: the lines of a new window, say
  const bool svg =
      QFileInfo(path).suffix().compare(QStringLiteral("svg"), Qt::CaseInsensitive) == 0;
  WritePicture(plot_area_, path, svg ? PictureFormat::kSvg : PictureFormat::kPng);
}

void ChartWindow::SavePictureClick() {
  FileDialogRequest request{
      QStringLiteral("Сохранить рисунок"),
      {QStringLiteral("Рисунок PNG (*.png)"), QStringLiteral("Рисунок SVG (*.svg)")},
      0,
      {},
      {}};
  // Beside the table, as the report: never the working folder, which for an installed copy is
  // hidden application data.
  if (log_.IsOpen()) {
    request.directory = QFileInfo(QString::fromStdString(log_.table().path())).absolutePath();
  }
  const std::optional<SaveChoice> choice = dialogs_->GetSaveFileName(this, request);
  if (!choice) return;
  QString path = choice->path;
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix != QLatin1String("png") && suffix != QLatin1String("svg")) {
    path += choice->filter_index == 1 ? QStringLiteral(".svg") : QStringLiteral(".png");
  }
  SavePicture(path);
}

void ChartWindow::SaveReportClick() {
  FileDialogRequest request{
      QStringLiteral("Сохранить отчёт"), {QStringLiteral("PDF (*.pdf)")}, 0, {}, {}};
  if (log_.IsOpen()) {
    request.directory = QFileInfo(QString::fromStdString(log_.table().path())).absolutePath();
  }
  const std::optional<SaveChoice> choice = dialogs_->GetSaveFileName(this, request);
  if (!choice) return;
  const std::string path = ForceExtension(choice->path.toStdString(), ".pdf");
  // A table saved under a .pdf name must not be written over while it is open.
  if (log_.IsOpen() && IsSameFile(path, log_.table().path())) {
    throw Error("Не удалось сохранить отчёт " + path + ": это открытая таблица");
  }

  Redraw();  // the plots and the statistics of the table as it is now
  ChartReport report;
  report.selection = !selected_.empty();
  if (report.selection) {
    report.records = selected_;
  } else if (log_.IsOpen()) {
    report.records = log_.ActiveRecordNumbers();
  }
  if (ReportAsksForReadings(report.records.size())) {
    report.with_readings = dialogs_->AskYesNo(
        this, QStringLiteral("Записей в отчёте: %1. Включить в отчёт страницы с показаниями?\n"
                             "«Нет»: в отчёте будут только график и статистика.")
                  .arg(report.records.size()));
  }
  if (log_.IsOpen()) {
    report.table_name = QFileInfo(QString::fromStdString(log_.table().path())).fileName();
  }
  report.computer = QString::fromStdString(ComputerName());
  report.plots.assign(plots_.begin(), plots_.end());
  report.no_chart = message_->text();
  report.statistics_caption = statistics_caption_->text();
  for (int column = 0; column < statistics_->columnCount(); ++column) {
    report.statistics_titles << statistics_->horizontalHeaderItem(column)->text();
  }
  for (int row = 0; row < statistics_->rowCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < statistics_->columnCount(); ++column) {
      const QTableWidgetItem* cell = statistics_->item(row, column);
      cells << (cell != nullptr ? cell->text() : QString());
    }
    report.statistics_rows.push_back(cells);
  }
  WriteChartReport(log_, report, QString::fromStdString(path));
}

QString ChartWindow::message() const { return message_->isHidden() ? QString() : message_->text(); }

QString ChartWindow::statistics_caption() const { return statistics_caption_->text(); }

QString ChartWindow::point_text() const { return point_label_->text(); }

void ChartWindow::LogTableOpened(const std::string& /*path*/) {
  zoom_.reset();
  selected_.clear();
  ForgetSelectionStatistics();
  ScheduleRedraw();
}

void ChartWindow::LogTableClosed() {
  zoom_.reset();
  selected_.clear();
  ForgetSelectionStatistics();
  ScheduleRedraw();
}

void ChartWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ScheduleRedraw();  // the plots' widths decide how many points they draw
}

void ChartWindow::LogTableReset() {
  ForgetSelectionStatistics();
  ScheduleRedraw();
}

void ChartWindow::LogRecordAppended(int64_t /*recno*/) { ScheduleRedraw(); }

void ChartWindow::LogRecordChanged(int64_t recno) {
  if (std::binary_search(selected_.begin(), selected_.end(), recno)) ForgetSelectionStatistics();
  ScheduleRedraw();
}

void ChartWindow::LogRecordDeleted(int64_t recno) {
  if (std::binary_search(selected_.begin(), selected_.end(), recno)) ForgetSelectionStatistics();
  ScheduleRedraw();
}

void ChartWindow::ScheduleRedraw() {
  if (redraw_pending_) return;
  redraw_pending_ = true;
  QMetaObject::invokeMethod(this, &ChartWindow::Redraw, Qt::QueuedConnection);
}

void ChartWindow::RedrawNow() { Redraw(); }

void ChartWindow::RedrawFromScratch() {
  summaries_.clear();
  for (ReadingPlot* plot : plots_) plot->Forget();
  Redraw();
}

std::function<bool(const SeriesPoint&)> ChartWindow::SelectionTest() const {
  if (selected_.empty()) return {};
  return [this](const SeriesPoint& point) {
    return std::binary_search(selected_.begin(), selected_.end(), point.recno());
  };
}

void ChartWindow::Redraw() {
  redraw_pending_ = false;
  const ReadingSeriesSet& set = follower_->series();
  const auto selection = SelectionTest();
  UpdateSummaries();
  if (selection) {
    if (!SelectionStatisticsFit(set)) {
      selection_statistics_.clear();
      selection_series_.clear();
      for (const ReadingSeries& series : set.series()) {
        selection_statistics_.push_back(ComputeSeriesStatistics(series, selection));
        selection_series_.emplace_back(series.chan, series.unit);
      }
    }
    statistics_->Show(set, selection_statistics_);
  } else {
    std::vector<SeriesStatistics> stats;
    for (const SeriesSummary& summary : summaries_) stats.push_back(summary.statistics.Result());
    statistics_->Show(set, stats);
  }
  statistics_caption_->setText(
      selected_.empty()
          ? QStringLiteral("Статистика по всем записям")
          : QStringLiteral("Статистика по выделенным записям: %1").arg(selected_.size()));

  // The units in the order of their first readings, and the time all drawn points span.
  std::vector<QString> units;
  double from = 0, to = 0;
  bool any = false;
  for (std::size_t i = 0; i < set.series().size(); ++i) {
    const QString unit = QString::fromStdString(set.series()[i].unit);
    if (std::find(units.begin(), units.end(), unit) == units.end()) units.push_back(unit);
    const SeriesSummary& summary = summaries_[i];
    auto span = [&](bool has, double first, double last) {
      if (!has) return;
      from = any ? std::min(from, first) : first;
      to = any ? std::max(to, last) : last;
      any = true;
    };
    span(summary.has_value_moments, summary.value_from, summary.value_to);
    if (temperature_shown_) {
      span(summary.has_temperature_moments, summary.temperature_from, summary.temperature_to);
    }
  }
  everything_ = any ? std::optional<PlotWindow>(PlotWindow{from, to, 1}) : std::nullopt;
  if (!any) {
    MatchPlots({});
    message_->show();
    return;
  }
  message_->hide();
  std::vector<QString> titles;
  for (const QString& unit : units) {
    titles.push_back(QString::fromStdString(QuantityCaption(unit.toStdString())));
  }
  if (temperature_shown_) titles.push_back(TemperatureTitle());
  MatchPlots(titles);

  // One time axis for all plots, its ends on round ticks: the zoom or everything. The ticks
  // and the columns follow the plots' width, which the alignment may change.
  const PlotWindow wanted = zoom_ ? *zoom_ : PlotWindow{from, to, 1};
  const auto ticks_for = [&wanted](int columns) {
    return TimeTicks(wanted.x_from, wanted.x_to, columns, kTimeLabelRoom);
  };
  // The last plot's time axis names the clock, and the day when the ticks stay within one.
  const auto set_time_titles = [&](const AxisTicks& ticks) {
    QString title = set.clock() == SeriesClock::kComputer ? QStringLiteral("Время компьютера")
                                                          : QStringLiteral("Время прибора");
    const bool one_day =
        std::floor(ticks.from / 86400) == std::floor(ticks.to / 86400) && ticks.step < 86400;
    if (one_day) title += QStringLiteral(", ") + QString::fromStdString(MomentDateText(from));
    for (std::size_t i = 0; i < plots_.size(); ++i) {
      plots_[i]->SetTimeTitle(i + 1 == plots_.size() ? title : QString());
    }
  };
  if (!zoom_) {
    // Everything is shown: each plot's value range is what the summaries hold, so the axes can
    // be set and the plots aligned before the lines are decimated, once, at the final width.
    for (int pass = 0; pass < 3; ++pass) {
      const int columns = plots_.front()->Columns();
      const AxisTicks ticks = ticks_for(columns);
      set_time_titles(ticks);
      for (std::size_t i = 0; i < plots_.size(); ++i) {
        const bool temperature = i == units.size();
        double low = std::numeric_limits<double>::infinity();
        double high = -low;
        for (std::size_t s = 0; s < set.series().size(); ++s) {
          const SeriesSummary& summary = summaries_[s];
          if (temperature ? !summary.has_temperature_moments
                          : !summary.has_value_moments ||
                                QString::fromStdString(set.series()[s].unit) != units[i]) {
            continue;
          }
          low = std::min(low, temperature ? summary.temperature_low : summary.value_low);
          high = std::max(high, temperature ? summary.temperature_high : summary.value_high);
        }
        plots_[i]->SetAxes(ticks, low, high);
      }
      AlignPlots();
      if (plots_.front()->Columns() == columns) break;
    }
  }
  for (int pass = 0; pass < 2; ++pass) {
    const int columns = plots_.front()->Columns();
    const AxisTicks time_ticks = ticks_for(columns);
    const PlotWindow window{time_ticks.from, time_ticks.to, columns, true};
    set_time_titles(time_ticks);
    for (std::size_t i = 0; i < plots_.size(); ++i) {
      const bool temperature = i == units.size();
      std::vector<PlotLine> lines;
      for (const ReadingSeries& series : set.series()) {
        const QString unit = QString::fromStdString(series.unit);
        if (!temperature && unit != units[i]) continue;
        PlotLine line;
        line.series = &series;
        line.quantity = temperature ? SeriesQuantity::kTemperature : SeriesQuantity::kValue;
        line.name = temperature ? ChannelName(series.chan) + QStringLiteral(" (%1)").arg(unit)
                                : QString::fromStdString(ChannelCaption(series.chan, series.ion));
        line.unit = temperature ? QStringLiteral("°C") : unit;
        line.color = ChannelColor(series.chan);
        lines.push_back(line);
      }
      if (lines_wait_) {
        plots_[i]->NameLines(lines);
      } else {
        plots_[i]->Draw(lines, window, time_ticks, selection, follower_->rebuilds(),
                        selection_version_);
      }
    }
    AlignPlots();
    if (plots_.front()->Columns() == columns) break;
  }
}

bool ChartWindow::SelectionStatisticsFit(const ReadingSeriesSet& set) const {
  // Counted, and for the same series in the same order (a rebuild after an edit of another
  // record, or a new channel's first reading, may change them).
  if (selection_statistics_.empty() || selection_series_.size() != set.series().size()) {
    return false;
  }
  for (std::size_t i = 0; i < set.series().size(); ++i) {
    if (selection_series_[i].first != set.series()[i].chan ||
        selection_series_[i].second != set.series()[i].unit) {
      return false;
    }
  }
  return true;
}

void ChartWindow::UpdateSummaries() {
  const ReadingSeriesSet& set = follower_->series();
  if (follower_->rebuilds() != summaries_rebuilds_ || summaries_.size() > set.series().size()) {
    summaries_.clear();
    summaries_rebuilds_ = follower_->rebuilds();
  }
  for (std::size_t i = 0; i < set.series().size(); ++i) {
    const ReadingSeries& series = set.series()[i];
    const bool fresh = i >= summaries_.size();
    if (fresh) summaries_.emplace_back();
    SeriesSummary& summary = summaries_[i];
    const auto end = series.points.end();
    for (auto it = series.points.begin() + static_cast<std::ptrdiff_t>(summary.taken); it != end;
         ++it, ++summary.taken) {
      const SeriesPoint& point = *it;
      summary.statistics.Add(point);
      const std::optional<int64_t> seconds = point.seconds();
      if (!seconds) continue;
      const double x = static_cast<double>(*seconds);
      if (const std::optional<double> value = point.value()) {
        const bool had = summary.has_value_moments;
        summary.value_from = had ? std::min(summary.value_from, x) : x;
        summary.value_to = had ? std::max(summary.value_to, x) : x;
        summary.value_low = had ? std::min(summary.value_low, *value) : *value;
        summary.value_high = had ? std::max(summary.value_high, *value) : *value;
        summary.has_value_moments = true;
      }
      if (const std::optional<double> temperature = point.temperature()) {
        const bool had = summary.has_temperature_moments;
        summary.temperature_from = had ? std::min(summary.temperature_from, x) : x;
        summary.temperature_to = had ? std::max(summary.temperature_to, x) : x;
        summary.temperature_low =
            had ? std::min(summary.temperature_low, *temperature) : *temperature;
        summary.temperature_high =
            had ? std::max(summary.temperature_high, *temperature) : *temperature;
        summary.has_temperature_moments = true;
      }
    }
    // A fresh summary's statistics as SeriesAccumulator::Of gives them: their drift from a
    // second pass around the final means.
    if (fresh) summary.statistics.CentredSums(series);
  }
}

void ChartWindow::AlignPlots() {
  // Each plot's area spans the same pixels: from where the widest value labels of any plot end
  // to where the narrowest area ends, so that the time axes stand one under another; and
  // narrow enough that the first and last time labels, centred on the area's edges, fit. Laid out
  // again only when the labels, the legends or the sizes changed.
  QString layout_key;
  for (ReadingPlot* plot : plots_) {
    layout_key += QStringLiteral("%1x%2|").arg(plot->width()).arg(plot->height());
    layout_key += plot->value_axis()->categoriesLabels().join(QLatin1Char(' '));
    layout_key += QLatin1Char('|') + plot->value_axis()->titleText() + QLatin1Char('|');
    layout_key += plot->time_axis()->titleText() + QLatin1Char('|');
    layout_key += plot->time_axis()->categoriesLabels().join(QLatin1Char(' ')) + QLatin1Char('|');
    // The legend takes its room above the area once it has names.
    for (const QLegendMarker* marker : plot->chart()->legend()->markers()) {
      if (marker->isVisible()) layout_key += marker->label() + QLatin1Char(' ');
    }
    layout_key += QLatin1Char('\n');
  }
  if (layout_key == aligned_for_) return;
  aligned_for_ = layout_key;
  double left = 0;
  double right = std::numeric_limits<double>::infinity();
  for (ReadingPlot* plot : plots_) {
    const QRectF natural = plot->NaturalPlotArea();
    const QRectF room = plot->TimeLabelRoom();
    left = std::max({left, std::ceil(natural.left()), std::ceil(room.left())});
    right = std::min({right, std::floor(natural.right()), std::floor(room.right())});
  }
  if (!(right > left)) return;
  for (ReadingPlot* plot : plots_) plot->SetPlotAreaEdges(left, right);
}

void ChartWindow::MatchPlots(const std::vector<QString>& titles) {
  if (titles == plot_titles_) return;
  // Later: a plot's own signal may be what led here.
  for (ReadingPlot* plot : plots_) {
    plot->disconnect(this);
    plot->hide();
    plot->deleteLater();
  }
  plots_.clear();
  plot_titles_ = titles;
  for (const QString& title : titles) {
    auto* plot = new ReadingPlot(title, plot_area_);
    plot->setMouseTracking(true);
    plot->setObjectName(QStringLiteral("Plot"));
    plot_layout_->addWidget(plot, 1);
    plot->show();  // now rather than from the event loop, so that the layout counts it
    plots_.push_back(plot);
    connect(plot, &ReadingPlot::timeWindowRequested, this, &ChartWindow::SetTimeWindow);
    connect(plot, &ReadingPlot::timeZoomRequested, this, &ChartWindow::ZoomTime);
    connect(plot, &ReadingPlot::pointHovered, point_label_, &QLabel::setText);
    connect(plot, &ReadingPlot::recordClicked, this, &ChartWindow::recordClicked);
    connect(plot, &ReadingPlot::resized, this, &ChartWindow::ScheduleRedraw);
  }
  // The new plots' sizes now, so that the first drawing has their widths.
  plot_layout_->activate();
}

}  // namespace ionlog

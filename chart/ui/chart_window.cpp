#include "chart/ui/chart_window.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "chart/ui/chart_picture.h"
#include "chart/ui/reading_plot.h"
#include "chart/ui/statistics_table.h"
#include "widgets/dialogs.h"
#include "widgets/guarded.h"

namespace ionlog {
namespace {

constexpr double kLoneMomentMargin = 30;  // seconds each side of a window of one moment

QColor ChannelColor(int64_t chan) {
  static const QColor colors[] = {QColor(31, 119, 180),  QColor(214, 39, 40), QColor(44, 160, 44),
                                  QColor(148, 103, 189), QColor(140, 86, 75), QColor(23, 190, 207)};
  const auto count = static_cast<int64_t>(std::size(colors));
  return colors[((chan % count) + count) % count];
}

QString ChannelName(int64_t chan) { return QStringLiteral("Канал %1").arg(chan); }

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
  resize(900, 700);
  Redraw();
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
  auto* copy = new QPushButton(QStringLiteral("Копировать статистику"), this);
  copy->setObjectName(QStringLiteral("CopyStatisticsButton"));
  point_label_ = new QLabel(this);
  point_label_->setObjectName(QStringLiteral("PointLabel"));
  bar->addWidget(temperature_box_);
  bar->addWidget(reset);
  bar->addWidget(save);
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
  connect(copy, &QPushButton::clicked, statistics_, &StatisticsTable::CopyAll);
}

void ChartWindow::SetSelectedRecords(std::vector<int64_t> recnos) {
  std::sort(recnos.begin(), recnos.end());
  if (recnos.size() < 2) recnos.clear();
  if (recnos == selected_) return;
  selected_ = std::move(recnos);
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

void ChartWindow::ResetZoom() {
  zoom_.reset();
  ScheduleRedraw();
}

void ChartWindow::SavePicture(const QString& path) const {
  const bool svg =
      QFileInfo(path).suffix().compare(QStringLiteral("svg"), Qt::CaseInsensitive) == 0;
  WritePicture(plot_area_, path, svg ? PictureFormat::kSvg : PictureFormat::kPng);
}

void ChartWindow::SavePictureClick() {
  const FileDialogRequest request{
      QStringLiteral("Сохранить рисунок"),
      {QStringLiteral("Рисунок PNG (*.png)"), QStringLiteral("Рисунок SVG (*.svg)")},
      0,
      {},
      {}};
  const std::optional<SaveChoice> choice = dialogs_->GetSaveFileName(this, request);
  if (!choice) return;
  QString path = choice->path;
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix != QLatin1String("png") && suffix != QLatin1String("svg")) {
    path += choice->filter_index == 1 ? QStringLiteral(".svg") : QStringLiteral(".png");
  }
  SavePicture(path);
}

QString ChartWindow::message() const { return message_->isHidden() ? QString() : message_->text(); }

QString ChartWindow::statistics_caption() const { return statistics_caption_->text(); }

QString ChartWindow::point_text() const { return point_label_->text(); }

void ChartWindow::LogTableOpened(const std::string& /*path*/) {
  zoom_.reset();
  selected_.clear();
  ScheduleRedraw();
}

void ChartWindow::LogTableClosed() {
  zoom_.reset();
  selected_.clear();
  ScheduleRedraw();
}

void ChartWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ScheduleRedraw();  // the plots' widths decide how many points they draw
}

void ChartWindow::LogTableReset() { ScheduleRedraw(); }
void ChartWindow::LogRecordAppended(int64_t /*recno*/) { ScheduleRedraw(); }
void ChartWindow::LogRecordChanged(int64_t /*recno*/) { ScheduleRedraw(); }
void ChartWindow::LogRecordDeleted(int64_t /*recno*/) { ScheduleRedraw(); }

void ChartWindow::ScheduleRedraw() {
  if (redraw_pending_) return;
  redraw_pending_ = true;
  QMetaObject::invokeMethod(this, &ChartWindow::Redraw, Qt::QueuedConnection);
}

void ChartWindow::RedrawNow() { Redraw(); }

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
  statistics_->Show(set, selection);
  statistics_caption_->setText(
      selected_.empty()
          ? QStringLiteral("Статистика по всем записям")
          : QStringLiteral("Статистика по выделенным записям: %1").arg(selected_.size()));

  // The units in the order of their first readings, and the time all drawn points span.
  std::vector<QString> units;
  double from = 0, to = 0;
  bool any = false;
  for (const ReadingSeries& series : set.series()) {
    const QString unit = QString::fromStdString(series.unit);
    if (std::find(units.begin(), units.end(), unit) == units.end()) units.push_back(unit);
    for (SeriesQuantity quantity : {SeriesQuantity::kValue, SeriesQuantity::kTemperature}) {
      if (quantity == SeriesQuantity::kTemperature && !temperature_shown_) continue;
      double first = 0, last = 0;
      if (!SeriesMomentRange(series, quantity, first, last)) continue;
      from = any ? std::min(from, first) : first;
      to = any ? std::max(to, last) : last;
      any = true;
    }
  }
  if (!any) {
    MatchPlots({});
    message_->show();
    return;
  }
  message_->hide();
  std::vector<QString> titles = units;
  if (temperature_shown_) titles.push_back(QStringLiteral("Температура, °C"));
  MatchPlots(titles);

  PlotWindow window = zoom_ ? *zoom_ : PlotWindow{from, to, 1};
  if (!(window.x_to > window.x_from)) {
    window.x_from -= kLoneMomentMargin;
    window.x_to += kLoneMomentMargin;
  }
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
                              : ChannelName(series.chan);
      line.unit = temperature ? QStringLiteral("°C") : unit;
      line.color = ChannelColor(series.chan);
      lines.push_back(line);
    }
    window.columns = plots_[i]->Columns();
    plots_[i]->Draw(lines, window, selection);
  }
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
    plot->setObjectName(QStringLiteral("Plot"));
    plot_layout_->addWidget(plot, 1);
    plots_.push_back(plot);
    connect(plot, &ReadingPlot::timeWindowRequested, this, &ChartWindow::SetTimeWindow);
    connect(plot, &ReadingPlot::pointHovered, point_label_, &QLabel::setText);
    connect(plot, &ReadingPlot::recordClicked, this, &ChartWindow::recordClicked);
  }
}

}  // namespace ionlog

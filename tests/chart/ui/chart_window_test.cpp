#include "chart/ui/chart_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCategoryAxis>
#include <QClipboard>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "chart/ui/reading_plot.h"
#include "chart/ui/statistics_table.h"
#include "dbf/dbf_table.h"
#include "log/series/series_readings.h"
#include "log/table/log_schema.h"
#include "log/table/log_table.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
// GCC 12 at -O2 sees the optional answer of FakeDialogs as possibly uninitialized (a false
// positive that depends on the inlining of the unit that instantiates it).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "widgets/fake_dialogs.h"
#pragma GCC diagnostic pop

namespace ionlog {
namespace {

using testing::SeriesReading;

// Two channels, each in pH and in mV, one reading every three seconds.
std::vector<RecordValues> TwoUnitsTwoChannels() {
  std::vector<RecordValues> readings;
  for (int i = 0; i < 12; ++i) {
    const int chan = 1 + i % 2;
    const bool ph = (i / 2) % 2 == 0;
    char time[16];
    std::snprintf(time, sizeof time, "14:00:%02d", i * 3);
    const double value = ph ? 6.5 + 0.1 * i + chan : -120.0 + 2 * i - chan;
    char text[32];
    std::snprintf(text, sizeof text, " %.2f ", value);
    readings.push_back(SeriesReading(chan, ph ? "pH" : "mV", std::string(text), time));
  }
  return readings;
}

// One channel in pH for an hour, from 14:00:00 to 15:00:00, a reading every half minute.
std::vector<RecordValues> AnHourOfReadings() {
  std::vector<RecordValues> readings;
  for (int i = 0; i <= 120; ++i) {
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", 14 + i / 120, (i / 2) % 60, i % 2 * 30);
    readings.push_back(SeriesReading(1, "pH", " " + std::to_string(6 + i % 7) + ".00 ", time));
  }
  return readings;
}

class ChartWindowTest : public ::testing::Test {
 protected:
  void Fill(const std::vector<RecordValues>& readings) {
    log_.CreateLogTable(dir_.File("DATA 1.DBF"));
    for (const RecordValues& values : readings) log_.AppendLogRecord(values);
  }

  // Lets the window's scheduled redraw run.
  static void Settle() { QApplication::processEvents(); }

  static QStringList Titles(const ChartWindow& window) {
    QStringList titles;
    for (const ReadingPlot* plot : window.plots()) titles << plot->value_axis()->titleText();
    return titles;
  }

  static QString Cell(const ChartWindow& window, int row, int column) {
    const QTableWidgetItem* item = window.statistics()->item(row, column);
    return item != nullptr ? item->text() : QStringLiteral("<none>");
  }

  // The pixel of the view where `plot` draws the value `y` at `seconds`.
  static QPoint PixelOf(const ReadingPlot* plot, double seconds, double y) {
    QAbstractSeries* any = plot->chart()->series().first();
    return plot->mapFromScene(plot->chart()->mapToPosition(QPointF(seconds, y), any));
  }

  static void Mouse(ReadingPlot* plot, QEvent::Type type, QPoint at) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, plot->viewport()->mapToGlobal(at), button,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(plot->viewport(), &event);
  }

  // One step of the wheel (`clicks` of 120 eighths of a degree, away from the user zooms in)
  // with the pointer at `at` of the view.
  static void Wheel(ReadingPlot* plot, QPointF at, int clicks) {
    QWheelEvent wheel(at, plot->mapToGlobal(at), QPoint(), QPoint(0, 120 * clicks), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot->viewport(), &wheel);
  }

  static QStringList AxisLabels(QCategoryAxis* axis) {
    QStringList labels = axis->categoriesLabels();
    for (QString& label : labels) label.remove(QChar(0x200B));
    return labels;
  }

  TempDir dir_;
  LogTable log_{dir_.path(), nullptr};
  FakeDialogs dialogs_;
};

TEST_F(ChartWindowTest, OnePlotPerUnitOneLinePerChannelAndTheToolsStatistics) {
  Fill(TwoUnitsTwoChannels());
  ChartWindow window(log_, &dialogs_);
  EXPECT_EQ(Titles(window), QStringList({"pH", "mV"}));
  EXPECT_TRUE(window.message().isEmpty());
  Settle();  // the lines are drawn once the window is made
  for (const ReadingPlot* plot : window.plots()) {
    QStringList names;
    for (const QAbstractSeries* series : plot->chart()->series()) names << series->name();
    EXPECT_EQ(names, QStringList({"Канал 1, H⁺", "Канал 2, H⁺"}));
    EXPECT_EQ(plot->shown_points().size(), 6u);
  }
  // Every number of the table rounded as ionlog-tool stats --rounded prints it for the same file.
  log_.CloseLogTable();
  const testing::ProgramRun run = testing::RunTool({"stats", dir_.File("DATA 1.DBF"), "--rounded"});
  ASSERT_EQ(run.status, 0) << run.err;
  QStringList tool_lines = QString::fromStdString(run.out).split('\n', Qt::SkipEmptyParts);
  tool_lines.removeFirst();  // the tool's titles are its own
  log_.OpenLogTable(dir_.File("DATA 1.DBF"));
  Settle();
  QStringList window_lines =
      window.statistics()->TabSeparatedText().split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(window_lines.takeFirst().split('\t').first(), "Канал");
  EXPECT_EQ(window_lines, tool_lines);
  ASSERT_EQ(window_lines.size(), 4);
  // Copy puts the same text on the clipboard.
  window.findChild<QPushButton*>("CopyStatisticsButton")->click();
  EXPECT_EQ(QApplication::clipboard()->text(), window.statistics()->TabSeparatedText());
}

// Opened and shown as the main window opens it, each line is decimated once, at the plots' real
// width, not first at a width guessed before the window was laid out.
TEST_F(ChartWindowTest, OpeningDrawsEachLineOnceAtTheShownWidth) {
  Fill(TwoUnitsTwoChannels());
  ChartWindow window(log_, &dialogs_);
  window.show();
  Settle();
  ASSERT_EQ(window.plots().size(), 2u);
  for (const ReadingPlot* plot : window.plots()) {
    EXPECT_EQ(plot->line_rebuilds(), 1);
    EXPECT_EQ(plot->Columns(), static_cast<int>(plot->chart()->plotArea().width()));
    EXPECT_EQ(plot->shown_points().size(), 6u);
  }
}

TEST_F(ChartWindowTest, FollowsAppendsAndKeepsAZoomUntilReset) {
  Fill(TwoUnitsTwoChannels());
  ChartWindow window(log_, &dialogs_);
  log_.AppendLogRecord(SeriesReading(1, "pH", " 9.00 ", "14:00:40"));
  Settle();
  ASSERT_EQ(window.plots().size(), 2u);
  EXPECT_EQ(window.plots()[0]->shown_points().size(), 7u);
  EXPECT_EQ(Cell(window, 0, 2), "4");
  // The last value, one decimal more than the texts " 7.50 " ... " 9.00 " are written with.
  EXPECT_EQ(Cell(window, 0, 10), "9.000");
  // A new unit gets a plot of its own.
  log_.AppendLogRecord(SeriesReading(2, "mS/cm", " 1.25 ", "14:00:43"));
  Settle();
  EXPECT_EQ(Titles(window), QStringList({"pH", "mV", "mS/cm"}));

  // Zoomed to the first twelve seconds (the axis on round ticks around them), later readings
  // stay out of view.
  const double base = window.plots()[0]->shown_points().front().seconds;
  window.SetTimeWindow(base, base + 12);
  Settle();
  const QCategoryAxis* time = window.plots()[0]->time_axis();
  EXPECT_LE(time->min(), base);
  EXPECT_GE(time->max(), base + 12);
  EXPECT_LT(time->max(), base + 40);
  const std::size_t zoomed = window.plots()[0]->shown_points().size();
  EXPECT_LT(zoomed, 7u);
  log_.AppendLogRecord(SeriesReading(1, "pH", " 9.10 ", "14:00:46"));
  Settle();
  EXPECT_EQ(window.plots()[0]->shown_points().size(), zoomed);
  window.findChild<QPushButton*>("ResetZoomButton")->click();
  Settle();
  EXPECT_FALSE(window.zoom().has_value());
  EXPECT_EQ(window.plots()[0]->shown_points().size(), 8u);
}

TEST_F(ChartWindowTest, WheelAndRubberBandZoomTheTimeOfEveryPlot) {
  Fill(TwoUnitsTwoChannels());
  ChartWindow window(log_, &dialogs_);
  window.resize(800, 600);
  window.show();
  Settle();
  ReadingPlot* plot = window.plots()[0];
  const double shown = plot->time_axis()->max() - plot->time_axis()->min();
  const double readings_span = 33;  // 14:00:00 to 14:00:33
  Wheel(plot, plot->chart()->plotArea().center(), 1);
  Settle();
  ASSERT_TRUE(window.zoom().has_value());
  // Four fifths of the readings' time, not of the axis widened to round ticks.
  const PlotWindow wheeled = *window.zoom();
  EXPECT_NEAR(wheeled.x_to - wheeled.x_from, readings_span * 0.8, 1e-6);
  EXPECT_LT(plot->time_axis()->max() - plot->time_axis()->min(), shown);
  // The band: the chart zooms its own axis, the window takes the time for all plots.
  QRectF band = plot->chart()->plotArea();
  band.setWidth(band.width() / 4);
  plot->chart()->zoomIn(band);
  Settle();
  ASSERT_TRUE(window.zoom().has_value());
  EXPECT_LT(window.zoom()->x_to - window.zoom()->x_from, (wheeled.x_to - wheeled.x_from) / 3);
  EXPECT_EQ(window.plots()[1]->chart()->axes(Qt::Horizontal).first()->property("min"),
            plot->chart()->axes(Qt::Horizontal).first()->property("min"));
}

TEST_F(ChartWindowTest, EveryWheelStepZoomsAroundThePointerAndStepsBackOutToEverything) {
  Fill(AnHourOfReadings());
  ChartWindow window(log_, &dialogs_);
  window.resize(800, 600);
  window.show();
  Settle();
  ReadingPlot* plot = window.plots()[0];
  const QCategoryAxis* time = plot->time_axis();
  const double everything = time->max() - time->min();
  // The pointer in the middle of the plot and near its right edge: every step narrows the
  // window asked for by four fifths, and the time shown (that window widened to round ticks)
  // never grows and keeps the moment under the pointer; steps back out widen them again until
  // the window takes in all readings, which shows everything and follows new readings.
  for (const double across : {0.5, 0.95}) {
    SCOPED_TRACE(across);
    window.ResetZoom();
    Settle();
    ASSERT_FALSE(window.zoom().has_value());
    double shown = everything;
    double asked = 3600;
    for (int step = 1; step <= 6; ++step) {
      SCOPED_TRACE(step);
      const QRectF area = plot->chart()->plotArea();
      const QPointF at(area.left() + area.width() * across, area.center().y());
      const double pointed = time->min() + (time->max() - time->min()) * across;
      Wheel(plot, at, 1);
      Settle();
      ASSERT_TRUE(window.zoom().has_value());
      asked *= 0.8;
      EXPECT_NEAR(window.zoom()->x_to - window.zoom()->x_from, asked, 1e-6);
      EXPECT_LE(time->max() - time->min(), shown);
      shown = time->max() - time->min();
      EXPECT_LE(time->min(), pointed);
      EXPECT_GE(time->max(), pointed);
    }
    // Six steps of a fifth each: the time shown at most half of it all.
    EXPECT_LE(shown, everything / 2);
    int out_steps = 0;
    while (window.zoom().has_value() && out_steps < 10) {
      SCOPED_TRACE(out_steps);
      const QRectF area = plot->chart()->plotArea();
      Wheel(plot, QPointF(area.left() + area.width() * across, area.center().y()), -1);
      Settle();
      ++out_steps;
      if (!window.zoom().has_value()) break;
      asked *= 1.25;
      EXPECT_NEAR(window.zoom()->x_to - window.zoom()->x_from, asked, 1e-6);
      EXPECT_GE(time->max() - time->min(), shown);
      shown = time->max() - time->min();
    }
    EXPECT_FALSE(window.zoom().has_value());
    EXPECT_LE(out_steps, 8);
    EXPECT_EQ(time->max() - time->min(), everything);
  }
  // Closer than a second the wheel does not go; a step out from everything changes nothing.
  for (int step = 0; step < 40; ++step) Wheel(plot, plot->chart()->plotArea().center(), 1);
  Settle();
  ASSERT_TRUE(window.zoom().has_value());
  EXPECT_NEAR(window.zoom()->x_to - window.zoom()->x_from, 1.0, 1e-6);
  window.ResetZoom();
  Settle();
  Wheel(plot, plot->chart()->plotArea().center(), -1);
  Settle();
  EXPECT_FALSE(window.zoom().has_value());
  EXPECT_EQ(time->max() - time->min(), everything);
}

TEST_F(ChartWindowTest, ThePlotsFillTheWindowsWidthAndTheEndTimeLabelsFitInTheView) {
  Fill(TwoUnitsTwoChannels());
  ChartWindow window(log_, &dialogs_);
  window.show();
  for (const int width : {800, 1100, 900}) {
    SCOPED_TRACE(width);
    window.resize(width, 600);
    Settle();
    Settle();  // the plots' resizes schedule one more redraw
    for (const ReadingPlot* plot : window.plots()) {
      const QRectF area = plot->chart()->plotArea();
      const QStringList labels = plot->time_axis()->categoriesLabels();
      ASSERT_GE(labels.size(), 2);
      // The labels are centred on the ticks at the area's edges.
      const QFontMetricsF metrics(plot->time_axis()->labelsFont());
      const double half_last = metrics.horizontalAdvance(labels.last()) / 2;
      EXPECT_GE(area.left() - metrics.horizontalAdvance(labels.first()) / 2, 0);
      EXPECT_LE(area.right() + half_last, plot->viewport()->width());
      // And the area reaches that far, whichever width came before: a plot that kept the
      // narrower area of an earlier size would leave the window's new width empty.
      EXPECT_GE(area.right() + half_last + 40, plot->viewport()->width());
    }
  }
}

TEST_F(ChartWindowTest, PointingDescribesTheNearestPointAndClickingReportsItsRecord) {
  Fill(TwoUnitsTwoChannels());
  ChartWindow window(log_, &dialogs_);
  window.resize(800, 600);
  window.show();
  Settle();
  int64_t clicked = 0;
  QObject::connect(&window, &ChartWindow::recordClicked, [&](int64_t recno) { clicked = recno; });
  ReadingPlot* plot = window.plots()[1];  // mV: records 3, 4, 7, 8, 11, 12
  auto* line = qobject_cast<QLineSeries*>(plot->chart()->series().at(1));  // channel 2
  ASSERT_NE(line, nullptr);
  // A few pixels off the second point of channel 2, record 8: described and clicked.
  const QPoint near_second = PixelOf(plot, line->at(1).x(), line->at(1).y()) + QPoint(3, -2);
  Mouse(plot, QEvent::MouseMove, near_second);
  // With the decimals of the reading's text "-108.00".
  EXPECT_EQ(
      window.point_text(),
      QStringLiteral("N 8   05.03.09 14:00:21   %1 mV").arg(QLocale().toString(-108.0, 'f', 2)));
  Mouse(plot, QEvent::MouseButtonPress, near_second);
  Mouse(plot, QEvent::MouseButtonRelease, near_second);
  EXPECT_EQ(clicked, 8);
  // Far from every point: nothing described, a click reports nothing.
  clicked = 0;
  const QPoint away_from_points = plot->chart()->plotArea().topLeft().toPoint() + QPoint(2, 2);
  Mouse(plot, QEvent::MouseMove, away_from_points);
  EXPECT_EQ(window.point_text(), "");
  Mouse(plot, QEvent::MouseButtonPress, away_from_points);
  Mouse(plot, QEvent::MouseButtonRelease, away_from_points);
  EXPECT_EQ(clicked, 0);
  // Leaving the plot clears the description.
  Mouse(plot, QEvent::MouseMove, near_second);
  EXPECT_FALSE(window.point_text().isEmpty());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(plot, &leave);
  EXPECT_EQ(window.point_text(), "");
}

TEST_F(ChartWindowTest, AxesOnRoundTicksWithTitlesAndDatesAcrossMidnight) {
  // Readings from 22:10 to 01:50 of the next day.
  std::vector<RecordValues> readings;
  for (int minute = 0; minute <= 220; minute += 20) {
    const int of_day = (22 * 60 + 10 + minute) % (24 * 60);
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:00", of_day / 60, of_day % 60);
    RecordValues values = SeriesReading(2, "мВ", " " + std::to_string(100 + minute) + ".5 ", time);
    values.ion = "Ca²⁺";
    if (minute >= 110) values.date = "06.03.09";
    readings.push_back(values);
  }
  Fill(readings);
  ChartWindow window(log_, &dialogs_);
  window.resize(900, 600);
  window.show();
  Settle();
  ASSERT_EQ(window.plots().size(), 1u);
  const ReadingPlot* plot = window.plots()[0];
  EXPECT_EQ(plot->value_axis()->titleText(), "E, мВ");
  EXPECT_EQ(plot->chart()->series().first()->name(), "Канал 2, Ca²⁺");
  EXPECT_EQ(plot->time_axis()->titleText(), "Время компьютера");
  const QStringList times = AxisLabels(plot->time_axis());

  EXPECT_TRUE(times.contains("06.03.09")) << times.join(' ').toStdString();
  EXPECT_TRUE(times.contains("22:00")) << times.join(' ').toStdString();
  // The values on round ticks, the readings inside them.
  const QStringList values = AxisLabels(plot->value_axis());
  ASSERT_GE(values.size(), 2);
  for (const QString& label : values) {
    EXPECT_EQ(std::fmod(label.toDouble(), 50.0), 0.0) << label.toStdString();
  }
  EXPECT_LE(plot->value_axis()->min(), 100.5);
  EXPECT_GE(plot->value_axis()->max(), 320.5);
  // Within one day the title carries the date.
  log_.CloseLogTable();
  Fill(TwoUnitsTwoChannels());
  Settle();
  EXPECT_EQ(window.plots().back()->time_axis()->titleText(), "Время компьютера, 05.03.09");
  EXPECT_EQ(AxisLabels(window.plots()[0]->time_axis()).first().toStdString(), "14:00:00");
}

TEST_F(ChartWindowTest, PlotsShareTheirTimeAxisPixelForPixel) {
  // Value labels of very different widths: pH, thousands of mV, and the temperatures.
  std::vector<RecordValues> readings = TwoUnitsTwoChannels();
  for (RecordValues& values : readings) {
    if (values.unit == "mV") values.value = "-12345.5";
  }
  Fill(readings);
  ChartWindow window(log_, &dialogs_);
  window.show();
  for (bool temperature : {false, true}) {
    SCOPED_TRACE(temperature);
    window.SetTemperatureShown(temperature);
    Settle();
    ASSERT_EQ(window.plots().size(), temperature ? 3u : 2u);
    auto edges = [](const ReadingPlot* plot) {
      const QRectF area = plot->chart()->plotArea();
      return std::make_pair(plot->mapToGlobal(QPoint(0, 0)).x() + area.left(),
                            plot->mapToGlobal(QPoint(0, 0)).x() + area.right());
    };
    for (const ReadingPlot* plot : window.plots()) {
      EXPECT_EQ(edges(plot), edges(window.plots()[0]));
    }
  }
  // The statistics show every column at the window's first size.
  EXPECT_EQ(window.statistics()->horizontalScrollBar()->maximum(), 0);
}

TEST_F(ChartWindowTest, SelectedRecordsAreMarkedAndCountedAlone) {
  Fill(TwoUnitsTwoChannels());
  ChartWindow window(log_, &dialogs_);
  EXPECT_EQ(window.statistics_caption(), "Статистика по всем записям");
  window.SetSelectedRecords({5, 1, 9});  // channel 1 in pH: three of its three readings
  Settle();
  EXPECT_EQ(window.statistics_caption(), "Статистика по выделенным записям: 3");
  EXPECT_EQ(Cell(window, 0, 2), "3");
  EXPECT_EQ(Cell(window, 1, 2), "0");  // channel 2 in pH
  EXPECT_EQ(Cell(window, 1, 3), "");   // no mean of nothing
  EXPECT_EQ(window.plots()[0]->marked_count(), 3);
  EXPECT_EQ(window.plots()[1]->marked_count(), 0);
  // The grid's current row alone is no selection.
  window.SetSelectedRecords({5});
  Settle();
  EXPECT_EQ(window.statistics_caption(), "Статистика по всем записям");
  EXPECT_EQ(Cell(window, 1, 2), "3");
}

TEST_F(ChartWindowTest, SelectionStatisticsFollowTheirRecordsNotTheReadingsArriving) {
  Fill(TwoUnitsTwoChannels());
  ChartWindow window(log_, &dialogs_);
  // Channel 1 in pH: records 1, 5 and 9 read " 7.50 ", " 7.90 " and " 8.30 ".
  window.SetSelectedRecords({1, 5, 9});
  Settle();
  ASSERT_EQ(Cell(window, 0, 1), "pH");
  EXPECT_EQ(Cell(window, 0, 2), "3");
  EXPECT_EQ(Cell(window, 0, 3), "7.900");
  // Readings arriving are not selected: the selection's statistics stay, the plot grows.
  log_.AppendLogRecord(SeriesReading(1, "pH", " 9.10 ", "14:00:40"));
  log_.AppendLogRecord(SeriesReading(3, "pH", " 6.00 ", "14:00:41"));  // a new series
  Settle();
  EXPECT_EQ(window.statistics_caption(), "Статистика по выделенным записям: 3");
  EXPECT_EQ(Cell(window, 0, 2), "3");
  EXPECT_EQ(Cell(window, 0, 3), "7.900");
  EXPECT_EQ(Cell(window, 4, 0), "3");
  EXPECT_EQ(Cell(window, 4, 2), "0");
  EXPECT_EQ(window.plots()[0]->marked_count(), 3);
  // An edit of a selected record counts again, and so does its deletion; an edit of another
  // record changes nothing of them.
  log_.SetFieldText(5, kFieldValue, " 8.00 ");
  Settle();
  EXPECT_EQ(Cell(window, 0, 3), "7.933");
  EXPECT_EQ(Cell(window, 0, 7), "8.300");
  log_.SetFieldText(2, kFieldValue, "  -- ");
  Settle();
  EXPECT_EQ(Cell(window, 0, 3), "7.933");
  log_.DeleteRecord(9);
  Settle();
  EXPECT_EQ(Cell(window, 0, 2), "2");
  EXPECT_EQ(Cell(window, 0, 3), "7.750");
  EXPECT_EQ(window.plots()[0]->marked_count(), 2);
  // An edit that moves a selected record to another series counts it there: the first record
  // now starts channel 1 in mV, and channel 1 in pH comes after channel 2's series.
  log_.SetFieldText(1, kFieldUnit, "mV");
  Settle();
  EXPECT_EQ(Cell(window, 0, 1), "mV");
  EXPECT_EQ(Cell(window, 0, 2), "1");
  EXPECT_EQ(Cell(window, 0, 3), "7.500");
  ASSERT_EQ(Cell(window, 3, 1), "pH");
  EXPECT_EQ(Cell(window, 3, 0), "1");
  EXPECT_EQ(Cell(window, 3, 2), "1");
  EXPECT_EQ(Cell(window, 3, 3), "8.000");
  // Held notices of selected records count when they arrive.
  log_.DisableControls();
  log_.SetFieldText(5, kFieldValue, " 8.40 ");
  log_.EnableControls();
  Settle();
  EXPECT_EQ(Cell(window, 3, 3), "8.400");
}

TEST_F(ChartWindowTest, BadTablesShowWhatThereIsAndNothingMadeUp) {
  struct Case {
    const char* name;
    std::vector<RecordValues> readings;
    QString message;        // the empty plot's
    int shown;              // points of the first plot
    QStringList first_row;  // count, mean, SD, drift of the first series ("*": any)
  };
  const std::vector<Case> cases = {
      {"no readings", {}, "Нет показаний для графика", 0, {}},
      {"all placeholders",
       {SeriesReading(1, "pH", "  -- ", "14:00:00"), SeriesReading(1, "pH", "  -- ", "14:00:03")},
       "Нет показаний для графика",
       0,
       {"0", "", "", ""}},
      {"a value edited into free text",
       {SeriesReading(1, "pH", " 7.00 ", "14:00:00"),
        SeriesReading(1, "pH", "broken probe", "14:00:03"),
        SeriesReading(1, "pH", " 7.50 ", "14:00:06")},
       "",
       2,
       {"2", "7.250", "0.35", "*"}},
      {"a single reading",
       {SeriesReading(1, "pH", " 7.00 ", "14:00:00")},
       "",
       1,
       {"1", "7.000", "", ""}},
      {"readings at the same time",
       {SeriesReading(1, "pH", " 7.00 ", "14:00:00"), SeriesReading(1, "pH", " 8.00 ", "14:00:00")},
       "",
       2,
       {"2", "7.500", "0.71", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fill(c.readings);
    ChartWindow window(log_, &dialogs_);
    EXPECT_EQ(window.message(), c.message);
    Settle();
    EXPECT_EQ(
        window.plots().empty() ? 0 : static_cast<int>(window.plots()[0]->shown_points().size()),
        c.shown);
    if (!c.first_row.isEmpty()) {
      QStringList row = {Cell(window, 0, 2), Cell(window, 0, 3), Cell(window, 0, 4),
                         Cell(window, 0, 11)};
      if (c.first_row[3] == "*") row[3] = "*";
      EXPECT_EQ(row, c.first_row);
    }
    log_.CloseLogTable();
  }
}

TEST_F(ChartWindowTest, ATableWithoutTheLogFieldsAndNoTableDrawNothing) {
  ChartWindow window(log_, &dialogs_);
  EXPECT_EQ(window.message(), "Нет показаний для графика");
  EXPECT_EQ(window.statistics()->rowCount(), 0);
  const std::string path = dir_.File("other.dbf");
  DbfTable::Create(path, 3, 0, {FieldDef{"NAME", FieldKind::kText, 10, {}}});
  try {
    log_.OpenLogTable(path);
  } catch (const std::exception&) {
    // A table the log refuses leaves nothing open; either way the chart stays empty.
  }
  Settle();
  EXPECT_EQ(window.message(), "Нет показаний для графика");
  EXPECT_EQ(window.statistics()->rowCount(), 0);
}

TEST_F(ChartWindowTest, SavePictureWritesPngAndSvg) {
  Fill(TwoUnitsTwoChannels());
  ChartWindow window(log_, &dialogs_);
  window.resize(800, 600);
  window.show();
  Settle();
  // Cyrillic names, which every system must write as given.
  dialogs_.save_answers.push_back(SaveChoice{QString::fromStdString(dir_.File("рисунок")), 0});
  dialogs_.save_answers.push_back(SaveChoice{QString::fromStdString(dir_.File("рисунок.svg")), 1});
  auto* save = window.findChild<QPushButton*>("SavePictureButton");
  save->click();
  save->click();
  EXPECT_TRUE(dialogs_.errors.isEmpty()) << dialogs_.errors.join('\n').toStdString();
  // The dialog starts beside the table, never in the working folder.
  ASSERT_EQ(dialogs_.save_requests.size(), 2u);
  EXPECT_EQ(std::filesystem::path(dialogs_.save_requests[0].directory.toStdString()),
            std::filesystem::path(dir_.path()));
  QImage png(QString::fromStdString(dir_.File("рисунок.png")));
  ASSERT_FALSE(png.isNull());
  EXPECT_GT(png.width(), 400);
  QFile svg(QString::fromStdString(dir_.File("рисунок.svg")));
  ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
  const QByteArray text = svg.readAll();
  EXPECT_TRUE(text.contains("<svg")) << text.left(200).toStdString();
  EXPECT_TRUE(text.contains("Канал 1"));
  // A folder that does not exist is reported, not written.
  dialogs_.save_answers.push_back(SaveChoice{QString::fromStdString(dir_.File("no/such.png")), 0});
  save->click();
  ASSERT_EQ(dialogs_.errors.size(), 1);
  EXPECT_TRUE(dialogs_.errors[0].startsWith("Не удалось сохранить рисунок"));
}

TEST_F(ChartWindowTest, TemperatureOnRequest) {
  Fill(TwoUnitsTwoChannels());
  ChartWindow window(log_, &dialogs_);
  window.SetTemperatureShown(true);
  Settle();
  EXPECT_EQ(Titles(window), QStringList({"pH", "mV", "t, °C"}));
  EXPECT_EQ(window.plots()[2]->shown_points().size(), 12u);
  EXPECT_FLOAT_EQ(static_cast<float>(window.plots()[2]->shown_points()[0].y), 21.95f);
  window.SetTemperatureShown(false);
  Settle();
  EXPECT_EQ(Titles(window), QStringList({"pH", "mV"}));
}

}  // namespace
}  // namespace ionlog

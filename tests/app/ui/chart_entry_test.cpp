#include "app/ui/chart_entry.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLineSeries>
#include <QMenuBar>
#include <QMouseEvent>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "app/ui/main_form.h"
#include "app/ui/main_form_fixture.h"
#include "chart/ui/chart_window.h"
#include "chart/ui/reading_plot.h"
#include "chart/ui/statistics_table.h"
#include "device/acquisition/ion_rs_thread.h"
#include "log/ui/log_grid.h"
#include "support/qt_test_util.h"

namespace ionlog {
namespace {

using testing::PumpUntil;

class ChartEntryTest : public MainFormFixture {
 protected:
  // A shown window whose port "SIM" is the simulated meter, and its chart entry.
  void SetUp() override {
    system_ports_ = {"SIM"};
    form_ = MakeForm({.shown = true});
    entry_ = std::make_unique<ChartEntry>(*form_, &dialogs_);
  }
  void TearDown() override {
    entry_.reset();  // before the window, as at the program's end
    form_.reset();
  }

  // One reading from the simulated meter, appended as a timer tick does it.
  void Tick() {
    TIonRSThread* worker = IonRSThread(*form_);
    ASSERT_NE(worker, nullptr);
    PumpUntil([&] { return worker->IsSuspended(); });
    const int64_t before = form_->log_table().table().RecordCount();
    Timer1Timer(*form_);
    PumpUntil([&] {
      return form_->log_table().table().RecordCount() == before + 1 && worker->IsSuspended();
    });
    QApplication::processEvents();
  }

  void LogReadings(int count) {
    Click(*form_, "StartButton");
    ASSERT_TRUE(dialogs_.errors.isEmpty()) << dialogs_.errors.join("; ").toStdString();
    for (int i = 0; i < count; ++i) Tick();
  }

  // Readings of channel 1 in pH a minute apart, appended as the worker appends them.
  void AppendReadings(int first, int count) {
    for (int i = first; i < first + count; ++i) {
      RecordValues values;
      values.chan = 1;
      values.unit = "pH";
      values.value = " 7." + std::to_string(10 + i) + " ";
      values.date = "05.03.09";
      char time[32];
      std::snprintf(time, sizeof time, "14:%02d:00", i);
      values.time = time;
      form_->AppendLogRecord(values);
    }
    QApplication::processEvents();
  }

  // A click of the left button on `row` of the grid, as the operator's hand makes it.
  static void ClickRow(LogGrid* grid, int row, Qt::KeyboardModifiers modifiers) {
    const QPoint at = grid->visualRect(grid->model()->index(row, 1)).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                        modifiers);
      QApplication::sendEvent(grid->viewport(), &event);
    }
    QApplication::processEvents();
  }

  // A click of the left button on the point of `plot` at `value` (its moment and number).
  static void ClickPoint(ReadingPlot* plot, QPointF value) {
    const QPoint at =
        plot->mapFromScene(plot->chart()->mapToPosition(value, plot->chart()->series().first()));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, plot->viewport()->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                        Qt::NoModifier);
      QApplication::sendEvent(plot->viewport(), &event);
    }
  }

  static std::vector<int> SelectedRows(LogGrid* grid) {
    std::vector<int> rows;
    for (const QModelIndex& index : grid->selectionModel()->selectedRows()) {
      rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  void Stop() {
    Click(*form_, "StopButton");
    PumpUntil([&] { return LiveWorkerCount(*form_) == 0; });
  }

  std::unique_ptr<TMainForm> form_;
  std::unique_ptr<ChartEntry> entry_;
};

TEST_F(ChartEntryTest, TheEntryStandsAfterModeAndOpensOneChart) {
  QStringList top;
  for (QAction* action : form_->menuBar()->actions()) {
    if (action->isVisible()) top << action->text();
  }
  EXPECT_EQ(top, QStringList({"&File", "&Ports...", "&Mode", "&График...", "&?"}));
  EXPECT_EQ(entry_->action()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
  EXPECT_EQ(entry_->window(), nullptr);
  entry_->action()->trigger();
  ChartWindow* chart = entry_->window();
  ASSERT_NE(chart, nullptr);
  EXPECT_TRUE(chart->isVisible());
  entry_->action()->trigger();
  EXPECT_EQ(entry_->window(), chart);  // raised again, not a second one
  chart->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(entry_->window(), nullptr);
}

TEST_F(ChartEntryTest, TheChartFollowsTheMeterWhileLoggingAndStaysOpenToTheEnd) {
  entry_->action()->trigger();
  LogReadings(3);
  // The entry stays usable while the other commands are locked.
  EXPECT_TRUE(entry_->action()->isEnabled());
  // The window's clock stands still here, so the plot draws the readings of its one moment as
  // that column's extremes; the series and the statistics count every reading.
  ChartWindow* chart = entry_->window();
  ASSERT_EQ(chart->plots().size(), 1u);
  EXPECT_FALSE(chart->plots()[0]->shown_points().empty());
  ASSERT_EQ(chart->series().series().size(), 1u);
  EXPECT_EQ(chart->series().series()[0].points.size(), 3u);
  EXPECT_EQ(chart->statistics()->item(0, 2)->text(), "3");
  Tick();
  EXPECT_EQ(chart->series().series()[0].points.size(), 4u);
  EXPECT_EQ(chart->statistics()->item(0, 2)->text(), "4");
  Stop();
}

TEST_F(ChartEntryTest, GridSelectionReachesTheChartAndAClickedPointTheGrid) {
  // Five readings a minute apart.
  form_->CreateLogTable(QString::fromStdString(File("DATA 1.DBF")));
  for (int i = 0; i < 5; ++i) {
    RecordValues values;
    values.chan = 1;
    values.unit = "pH";
    values.value = " 7.0" + std::to_string(i) + " ";
    values.date = "05.03.09";
    values.time = "14:0" + std::to_string(i) + ":00";
    form_->AppendLogRecord(values);
  }
  LogGrid* grid = Grid(*form_);
  EXPECT_EQ(grid->selectionMode(), QAbstractItemView::SingleSelection);
  entry_->action()->trigger();
  ChartWindow* chart = entry_->window();
  QApplication::processEvents();  // the chart laid out at its size
  EXPECT_EQ(grid->selectionMode(), QAbstractItemView::ExtendedSelection);

  // Rows 2 to 4 selected in the grid: records 2, 3 and 4.
  grid->selectionModel()->select(
      QItemSelection(grid->model()->index(1, 0), grid->model()->index(3, 0)),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  QApplication::processEvents();
  EXPECT_EQ(chart->statistics_caption(), "Статистика по выделенным записям: 3");
  EXPECT_EQ(chart->statistics()->item(0, 2)->text(), "3");
  EXPECT_EQ(chart->plots()[0]->marked_count(), 3);

  // A clicked point makes its record the grid's current row, away from the newest one; the
  // selection stays.
  auto* line = qobject_cast<QLineSeries*>(chart->plots()[0]->chart()->series().at(0));
  ASSERT_NE(line, nullptr);
  ASSERT_EQ(line->count(), 5);
  ClickPoint(chart->plots()[0], line->at(0));
  EXPECT_EQ(form_->log_table().RecNo(), 1);
  EXPECT_EQ(grid->currentIndex().row(), 0);
  EXPECT_EQ(chart->statistics_caption(), "Статистика по выделенным записям: 3");
  ClickPoint(chart->plots()[0], line->at(4));
  EXPECT_EQ(form_->log_table().RecNo(), 5);
  EXPECT_EQ(grid->currentIndex().row(), 4);

  // Closed, the grid selects one row again: the current one.
  chart->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(grid->selectionMode(), QAbstractItemView::SingleSelection);
  const QModelIndexList rows = grid->selectionModel()->selectedRows();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].row(), 4);
}

TEST_F(ChartEntryTest, ReadingsArrivingChangeNoSelectionTheOperatorMade) {
  form_->CreateLogTable(QString::fromStdString(File("DATA 1.DBF")));
  AppendReadings(0, 12);
  LogGrid* grid = Grid(*form_);
  entry_->action()->trigger();
  ChartWindow* chart = entry_->window();
  // A click on row 2, Shift+click on row 10: nine rows.
  ClickRow(grid, 1, Qt::NoModifier);
  ClickRow(grid, 9, Qt::ShiftModifier);
  const std::vector<int> chosen = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  ASSERT_EQ(SelectedRows(grid), chosen);
  EXPECT_EQ(chart->statistics_caption(), "Статистика по выделенным записям: 9");
  AppendReadings(12, 3);
  EXPECT_EQ(SelectedRows(grid), chosen);
  EXPECT_EQ(chart->statistics_caption(), "Статистика по выделенным записям: 9");
  EXPECT_EQ(chart->statistics()->item(0, 2)->text(), "9");
  // One row chosen moves on to each new reading, as it does with the chart closed.
  ClickRow(grid, 3, Qt::NoModifier);
  AppendReadings(15, 1);
  EXPECT_EQ(SelectedRows(grid), std::vector<int>{15});
  EXPECT_EQ(chart->statistics_caption(), "Статистика по всем записям");
}

}  // namespace
}  // namespace ionlog

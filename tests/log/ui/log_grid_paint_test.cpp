// The grid paints cells from a cache of their pictures. A grid whose cache has seen earlier
// contents must paint exactly what a grid with an empty cache paints for the same table.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>

#include "log/table/log_table.h"
#include "log/ui/log_grid.h"
#include "log/ui/log_table_model.h"
#include "support/temp_dir.h"

namespace ionlog {
namespace {

constexpr int kColumnValue = 5;
constexpr int kColumnNote = 12;

RecordValues Reading(int ndev, const char* value) {
  RecordValues values;
  values.ndev = ndev;
  values.mode = 14;
  values.chan = 2;
  values.unit = "мг/дм³";
  values.ion = "Ca²⁺";
  values.value = value;
  values.t = "22.50 °C";
  values.time = "10:00:00";
  values.date = "01.02.24";
  return values;
}

class LogGridPaintTest : public ::testing::Test {
 protected:
  LogGridPaintTest() : table_(dir_.path(), nullptr, [] { return LocalDateTime{}; }) {
    table_.CreateLogTable(dir_.File("log.dbf"));
    table_.AppendLogRecord(Reading(101, "7.00 "));
    table_.AppendLogRecord(Reading(102, ""));
    table_.AppendLogRecord(Reading(12345, "1.23E-002"));
  }

  // A grid with a cache of its own, sized and selected the same way every time.
  std::unique_ptr<LogGrid> MakeGrid() {
    auto grid = std::make_unique<LogGrid>(&model_);
    grid->resize(700, 200);
    grid->show();
    grid->setColumnWidth(kColumnNote, note_width_);
    QApplication::processEvents();
    return grid;
  }

  // The second row selected and no current cell (whose focus frame follows the grid's history).
  QImage Picture(LogGrid& grid) {
    grid.selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    grid.selectionModel()->select(model_.index(1, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QApplication::processEvents();
    return grid.viewport()->grab().toImage();
  }

  TempDir dir_;
  LogTable table_;
  LogTableModel model_{&table_};
  int note_width_ = 300;
};

TEST_F(LogGridPaintTest, AWarmCachePaintsWhatAnEmptyOneDoes) {
  auto grid = MakeGrid();
  const QImage before = Picture(*grid);

  // New texts in cells the cache has already drawn, and a narrower column that elides the note.
  ASSERT_TRUE(model_.setData(model_.index(0, kColumnValue), QStringLiteral("6.99"), Qt::EditRole));
  ASSERT_TRUE(
      model_.setData(model_.index(2, kColumnNote), QStringLiteral("a < b & c"), Qt::EditRole));
  note_width_ = 120;
  grid->setColumnWidth(kColumnNote, note_width_);
  const QImage after = Picture(*grid);
  EXPECT_NE(after, before);

  auto fresh = MakeGrid();
  EXPECT_EQ(after, Picture(*fresh));
}

TEST_F(LogGridPaintTest, AnAppendedRowPaintsLikeTheSameRowInAFreshGrid) {
  auto grid = MakeGrid();
  Picture(*grid);
  table_.AppendLogRecord(Reading(103, "7.01 "));
  ASSERT_EQ(model_.rowCount(), 4);
  const QImage shown = Picture(*grid);

  auto fresh = MakeGrid();
  EXPECT_EQ(shown, Picture(*fresh));
}

}  // namespace
}  // namespace ionlog

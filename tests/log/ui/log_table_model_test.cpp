/*
 * Runs the table model and the grid against a real log file in a temporary directory. The base
 * fixture fills a log table with three readings and puts a model on it; the derived one adds a
 * grid on that model, and errors from both land in one list. Tests change data through the table,
 * the model or the grid, then check the other side or the file. Rows count from 0 and record
 * numbers from 1, and a deleted record has no row.
 */
#include "log/ui/log_table_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "log/table/log_schema.h"
#include "log/ui/log_grid.h"
#include "platform/error.h"
#include "support/temp_dir.h"

namespace ionlog {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;

// Sets neither a record number nor a note; the tests below find both filled in by the table.
RecordValues Reading(int ndev) {
  RecordValues values;
  values.ndev = ndev;
  values.unit = "mV";
  values.ion = "Ca²⁺";
  values.value = "12.5";
  values.time = "10:00:00";
  values.date = "01.02.24";
  return values;
}

constexpr int kColumnN = 0;
constexpr int kColumnNdev = 1;
constexpr int kColumnIon = 4;
constexpr int kColumnUnit = 6;
constexpr int kColumnNote = 12;

class LogTableModelTest : public ::testing::Test {
 protected:
  LogTableModelTest() : table_(dir_.path(), &settings_, [] { return LocalDateTime{}; }) {
    path_ = table_.CreateLogTable(dir_.File("log.dbf"));
    // Record n gets NDEV 100 + n, so a cell shows which record its row stands for.
    for (int i = 1; i <= 3; ++i) table_.AppendLogRecord(Reading(100 + i));
    model_ = std::make_unique<LogTableModel>(&table_);
    model_->SetErrorHandler([this](const QString& text) { errors_.push_back(text); });
  }

  QString Cell(int row, int column) { return model_->index(row, column).data().toString(); }

  // The record as a fresh reader of the file sees it.
  std::vector<std::string> RecordOnDisk(int64_t recno) {
    DbfTable reader;
    // A separate reader sees only what table_ has written out, so an edit still held in memory
    // would fail the test.
    reader.Open(path_, OpenMode::kReadOnly);
    return reader.ReadRecordTexts(recno);
  }

  // Members are destroyed in reverse order, so the model goes before the table it points to, and
  // the table before its settings and directory.
  TempDir dir_;
  MemorySettings settings_;
  LogTable table_;
  std::string path_;
  std::unique_ptr<LogTableModel> model_;
  QStringList errors_;
};

TEST_F(LogTableModelTest, ShowsTheGridColumnsOfActiveRecords) {
  // With record 2 gone, row 1 shows record 3, whose own N stays 3.
  table_.DeleteRecord(2);
  ASSERT_EQ(model_->rowCount(), 2);
  EXPECT_EQ(model_->columnCount(), 13);
  EXPECT_EQ(Cell(1, kColumnN), "3");
  EXPECT_EQ(Cell(1, kColumnNdev), "103");
  EXPECT_EQ(Cell(1, kColumnIon), QStringLiteral("Ca²⁺"));
  EXPECT_EQ(Cell(1, kColumnUnit), "mV");
  EXPECT_EQ(Cell(1, kColumnNote), QStringLiteral("Здесь можно оставить пояснения"));
  EXPECT_EQ(model_->headerData(5, Qt::Horizontal).toString(),
            QStringLiteral("Результат измерения"));
  EXPECT_EQ(model_->headerData(5, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
            Qt::AlignCenter);
}

TEST_F(LogTableModelTest, EditingANoteWritesTheFileAtOnce) {
  ASSERT_TRUE(model_->setData(model_->index(1, kColumnNote), QStringLiteral("проба №2")));
  EXPECT_EQ(RecordOnDisk(2)[12], "проба №2");
  EXPECT_EQ(Cell(1, kColumnNote), QStringLiteral("проба №2"));
  ASSERT_TRUE(model_->setData(model_->index(0, kColumnNdev), QStringLiteral(" 42 ")));
  EXPECT_EQ(RecordOnDisk(1)[1], "42");
}

// A refused edit returns false, reports once and leaves both the file and the shown cell as they
// were.
TEST_F(LogTableModelTest, ANonNumberInANumericColumnIsRefused) {
  EXPECT_FALSE(model_->setData(model_->index(0, kColumnN), QStringLiteral("abc")));
  EXPECT_EQ(errors_.size(), 1);
  EXPECT_EQ(RecordOnDisk(1)[0], "1");
  EXPECT_EQ(Cell(0, kColumnN), "1");
}

// A reset would make an attached view drop its selection and current cell, so an append must
// arrive as a row insertion.
TEST_F(LogTableModelTest, AppendInsertsOneRowWithoutAReset) {
  int inserted = 0;
  int reset = 0;
  QObject::connect(model_.get(), &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
  QObject::connect(model_.get(), &QAbstractItemModel::modelReset, [&] { ++reset; });
  table_.AppendLogRecord(Reading(7));
  EXPECT_EQ(inserted, 1);
  EXPECT_EQ(reset, 0);
  ASSERT_EQ(model_->rowCount(), 4);
  EXPECT_EQ(Cell(3, kColumnN), "4");
}

// Holds nest: two DisableControls calls need two EnableControls calls, and the row appended
// meanwhile shows up only with the second.
TEST_F(LogTableModelTest, AHeldModelFollowsTheTableOnlyAfterTheLastRelease) {
  table_.DisableControls();
  table_.DisableControls();
  table_.AppendLogRecord(Reading(7));
  EXPECT_EQ(model_->rowCount(), 3);
  table_.EnableControls();
  EXPECT_EQ(model_->rowCount(), 3);
  table_.EnableControls();
  EXPECT_EQ(model_->rowCount(), 4);
}

TEST_F(LogTableModelTest, ReopeningShowsTheOtherTableAndARefusedOneLeavesItEmpty) {
  // The log fields in an order of its own, and a field the grid does not show.
  std::vector<FieldDef> fields = LogFieldDefs();
  // Reversing puts N after NOTE, so the cells below come out right only if columns do not rely on
  // field positions.
  std::reverse(fields.begin(), fields.end());
  fields.push_back({"X", FieldKind::kText, 4, {}});
  const std::string other = dir_.File("other.dbf");
  DbfTable::Create(other, 3, 0, fields);
  {
    DbfTable writer;
    writer.Open(other, OpenMode::kExclusive);
    writer.Append();
    writer.SetField("N", int64_t{9});
    writer.SetField("NOTE", std::string("note"));
    writer.SetField("X", std::string("x"));
    writer.Post();
    writer.Close();
  }
  table_.OpenLogTable(other);
  ASSERT_EQ(model_->rowCount(), 1);
  EXPECT_EQ(Cell(0, kColumnN), "9");
  EXPECT_EQ(Cell(0, kColumnNote), "note");
  EXPECT_TRUE(model_->flags(model_->index(0, kColumnNote)) & Qt::ItemIsEditable);

  const std::string foreign = dir_.File("foreign.dbf");
  DbfTable::Create(foreign, 3, 0,
                   {{"N", FieldKind::kNumber, 5, {}}, {"X", FieldKind::kText, 4, {}}});
  // Having N alone does not make a log table. The open throws, and the previous table's rows must
  // not linger in the model.
  EXPECT_THROW(table_.OpenLogTable(foreign), Error);
  EXPECT_EQ(model_->rowCount(), 0);
}

class LogGridTest : public LogTableModelTest {
 protected:
  LogGridTest() : grid_(model_.get()) {
    grid_.SetErrorHandler([this](const QString& text) { errors_.push_back(text); });
  }
  LogGrid grid_;
};

TEST_F(LogGridTest, CtrlDeleteMarksTheCurrentRecordDeleted) {
  grid_.setCurrentIndex(model_->index(1, kColumnNote));
  EXPECT_EQ(table_.RecNo(), 2);
  EXPECT_EQ(grid_.delete_action()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
  EXPECT_EQ(grid_.delete_action()->text(), QStringLiteral("Удалить запись"));
  EXPECT_EQ(grid_.contextMenuPolicy(), Qt::ActionsContextMenu);
  grid_.delete_action()->trigger();

  std::ifstream in(path_, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Records start at byte 449 and take 408 bytes, the first of them the deletion mark. Byte 857
  // therefore belongs to record 2, now marked, and byte 449 to record 1, still active.
  EXPECT_EQ(bytes[449 + 408], '*');
  EXPECT_EQ(bytes[449], ' ');
  EXPECT_EQ(model_->rowCount(), 2);
  EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(LogGridTest, CurrentRecordAndSelectedRowFollowEachOther) {
  grid_.setCurrentIndex(model_->index(2, 0));
  EXPECT_EQ(table_.RecNo(), 3);
  // Moves go both ways: above, the grid's cell set the table's record; here the table moves the
  // grid. An appended record becomes current too.
  table_.First();
  EXPECT_EQ(grid_.currentIndex().row(), 0);
  table_.AppendLogRecord(Reading(7));
  EXPECT_EQ(grid_.currentIndex().row(), 3);
}

TEST_F(LogGridTest, ColumnsOfTheMeterClockAppearOnlyInTheExtendedView) {
  std::vector<int> widths;
  for (int column = 1; column < 13; ++column) widths.push_back(grid_.columnWidth(column));
  // N is widened for its five digits (see below); the others keep their design widths.
  EXPECT_GE(grid_.columnWidth(kColumnN), 30);
  // The two zeros are columns 8 and 9, since a hidden column reports no width.
  EXPECT_THAT(widths, ElementsAre(60, 75, 45, 80, 80, 80, 60, 0, 0, 55, 55, 300));
  EXPECT_TRUE(grid_.isColumnHidden(8));
  EXPECT_TRUE(grid_.isColumnHidden(9));

  grid_.ShowAllColumns();
  table_.OpenLogTable(path_);  // a reset keeps the extended view
  EXPECT_FALSE(grid_.isColumnHidden(8));
  EXPECT_FALSE(grid_.isColumnHidden(9));
  EXPECT_EQ(grid_.columnWidth(9), 55);
}

// Every value a numeric field of five places can hold is shown whole: the style's own size of
// the cell's text, margins included, fits the column less its grid line.
TEST_F(LogGridTest, NumericColumnsShowTheirWidestValuesWhole) {
  QStyleOptionViewItem option;
  option.initFrom(&grid_);
  // initFrom copies the font metrics but not the font, which is set by hand so that the delegate
  // measures with the grid's own.
  option.font = grid_.font();
  option.widget = &grid_;
  for (char digit = '1'; digit <= '9'; ++digit) {
    // Five places hold five digits or a minus and four, such as 11111 and -1111. The digits are
    // tried in turn because their widths may differ in a font.
    for (const std::string& value : {std::string(5, digit), "-" + std::string(4, digit)}) {
      SCOPED_TRACE(value);
      for (int column = 0; column < 4; ++column) {  // N, NDEV, MODE, CHAN
        const QModelIndex index = model_->index(0, column);
        ASSERT_TRUE(model_->setData(index, QString::fromStdString(value)));
        ASSERT_EQ(index.data().toString().trimmed().toStdString(), value);
        EXPECT_LE(grid_.itemDelegate()->sizeHint(option, index).width(),
                  grid_.columnWidth(column) - 1)
            << "column " << column;
      }
    }
  }
  EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(LogGridTest, GridFontHasAFallbackForTheNameTables) {
  EXPECT_THAT(grid_.font().family(), AnyOf("Arial Unicode MS", "Arial"));
  EXPECT_EQ(grid_.font().pixelSize(), 11);
  // The ion name Ca²⁺ in the readings above needs this glyph.
  EXPECT_TRUE(QFontMetrics(grid_.font()).inFontUcs4(0x207A));  // superscript plus
  EXPECT_TRUE(QFontMetrics(grid_.font()).inFontUcs4(0x02C9));  // macron
  EXPECT_TRUE(QFontMetrics(grid_.font()).inFontUcs4(0x2082));  // subscript two
}

}  // namespace
}  // namespace ionlog

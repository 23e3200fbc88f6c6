// Editing cells of the grid while readings arrive, and the byte limit of a text cell's editor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolTip>
#include <functional>
#include <memory>
#include <string>

#include "log/table/log_schema.h"
#include "log/table/log_table.h"
#include "log/ui/byte_limit_validator.h"
#include "log/ui/log_grid.h"
#include "log/ui/log_table_model.h"
#include "support/qt_test_util.h"
#include "support/temp_dir.h"

namespace ionlog {
namespace {

using testing::Key;
using testing::Type;

constexpr int kColumnN = 0;
constexpr int kColumnNote = 12;
constexpr int kNoteField = 12;

RecordValues Reading(int ndev) {
  RecordValues values;
  values.ndev = ndev;
  values.unit = "pH";
  values.time = "10:00:00";
  values.date = "01.02.24";
  return values;
}

void Paste(const QString& text) {
  QApplication::clipboard()->setText(text);
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  Key(QApplication::focusWidget(), Qt::Key_V, QString(), Qt::ControlModifier);
}

void Click(QWidget* target, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

// A log table of `records` readings in a shown, active grid. The table's notices are held as
// while a worker logs, so every append reaches the grid as it does during acquisition.
class EditedGrid {
 public:
  explicit EditedGrid(int records, int note_width = 255)
      : table_(dir_.path(), nullptr, [] { return LocalDateTime{}; }) {
    std::vector<FieldDef> fields = LogFieldDefs();
    fields[kNoteField].size = note_width;
    DbfTable::Create(dir_.File("log.dbf"), 3, 0, fields);
    table_.OpenLogTable(dir_.File("log.dbf"));
    for (int i = 0; i < records; ++i) table_.AppendLogRecord(Reading(100 + i));
    model_ = std::make_unique<LogTableModel>(&table_);
    grid_ = std::make_unique<LogGrid>(model_.get());
    grid_->resize(900, 400);
    grid_->show();
    QApplication::setActiveWindow(grid_.get());
    grid_->setFocus();
    table_.DisableControls();
  }
  ~EditedGrid() { table_.EnableControls(); }

  // Opens the editor of the cell at `row`, `column` as a double click does.
  QLineEdit* Edit(int row, int column) {
    const QModelIndex cell = model_->index(row, column);
    grid_->setCurrentIndex(cell);
    grid_->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    EXPECT_NE(editor, nullptr);
    return editor;
  }

  std::string Stored(int64_t recno, int field) { return table_.ReadRecordTexts(recno)[field]; }

  LogTable& table() { return table_; }
  LogTableModel& model() { return *model_; }
  LogGrid& grid() { return *grid_; }

 private:
  TempDir dir_;
  LogTable table_;
  std::unique_ptr<LogTableModel> model_;
  std::unique_ptr<LogGrid> grid_;
};

// A note typed while readings arrive stays on its record until the operator ends the edit, and
// the readings are appended and shown meanwhile.
TEST(LogGridEditTest, ReadingsArrivingDuringAnEditLeaveItOnItsRecord) {
  const std::string kDefault(kDefaultNote);
  struct Case {
    const char* what;
    std::function<void(LogGrid&, QWidget* editor)> end;
    std::string note;  // of record 8 afterwards
    int current_row;   // -1: not checked
  };
  const Case cases[] = {
      {"Enter commits", [](LogGrid&, QWidget* editor) { Key(editor, Qt::Key_Return); },
       "проба: 1 2", 7},
      {"Tab commits", [](LogGrid&, QWidget* editor) { Key(editor, Qt::Key_Tab); }, "проба: 1 2",
       -1},
      {"a click on another cell commits",
       [](LogGrid& grid, QWidget*) {
         Click(grid.viewport(), grid.visualRect(grid.model()->index(0, kColumnN)).center());
       },
       "проба: 1 2", 0},
      {"Esc cancels", [](LogGrid&, QWidget* editor) { Key(editor, Qt::Key_Escape); }, kDefault, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditedGrid grid(8);
    QLineEdit* editor = grid.Edit(7, kColumnNote);
    ASSERT_NE(editor, nullptr);
    Type(QStringLiteral("проба: 1"));
    grid.table().AppendLogRecord(Reading(1));
    Type(QStringLiteral(" "));
    grid.table().AppendLogRecord(Reading(2));
    Type(QStringLiteral("2"));

    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), editor);
    EXPECT_EQ(editor->text(), QStringLiteral("проба: 1 2"));
    EXPECT_EQ(grid.grid().currentIndex(), grid.model().index(7, kColumnNote));
    c.end(grid.grid(), editor);
    QApplication::processEvents();  // Enter commits through a queued call

    EXPECT_EQ(grid.Stored(8, kNoteField), c.note);
    EXPECT_EQ(grid.Stored(9, kNoteField), kDefault);
    EXPECT_EQ(grid.Stored(10, kNoteField), kDefault);
    EXPECT_EQ(grid.Stored(10, 0), "10");
    ASSERT_EQ(grid.grid().model()->rowCount(), 10);
    EXPECT_EQ(grid.grid().model()->index(9, kColumnN).data().toString(), "10");
    EXPECT_EQ(grid.grid().model()->index(7, kColumnNote).data().toString().toStdString(), c.note);
    if (c.current_row >= 0) {
      EXPECT_EQ(grid.grid().currentIndex().row(), c.current_row);
      EXPECT_EQ(grid.table().RecNo(), c.current_row + 1);
    }
  }
}

// Once the edit has ended, the next reading becomes the current record as it does without one.
TEST(LogGridEditTest, TheNextReadingAfterTheEditBecomesCurrent) {
  EditedGrid grid(8);
  QLineEdit* editor = grid.Edit(7, kColumnNote);
  ASSERT_NE(editor, nullptr);
  Type(QStringLiteral("x"));
  grid.table().AppendLogRecord(Reading(1));
  Key(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(grid.grid().currentIndex().row(), 7);

  grid.table().AppendLogRecord(Reading(2));
  EXPECT_EQ(grid.grid().currentIndex().row(), 9);
  EXPECT_EQ(grid.table().RecNo(), 10);
  EXPECT_EQ(grid.Stored(8, kNoteField), "x");
}

// The editor of a note takes no more UTF-8 bytes than the table's field holds: typing stops at
// the limit, a paste keeps the whole characters that fit, and the operator is told in a tooltip.
TEST(LogGridEditTest, ANoteEditorTakesNoMoreThanTheFieldHolds) {
  const QString ya = QStringLiteral("я");
  const QString x = QStringLiteral("x");
  struct Case {
    const char* what;
    int note_width;
    QString note;  // in the cell before the edit
    int cursor;    // where the input goes; -1: at the end
    std::function<void()> input;
    QString kept;
    QString told;  // the tooltip; empty: none
  };
  const Case cases[] = {
      {"typing stops at the limit", 255, ya.repeated(127), -1, [] { Type(QStringLiteral("яz")); },
       ya.repeated(127) + "z", ByteLimitValidator::RefusedText(255)},
      {"a paste is cut on a whole letter", 255, "", -1, [&] { Paste("a" + ya.repeated(200)); },
       "a" + ya.repeated(127), ByteLimitValidator::CutText(255)},
      {"a surrogate pair is never halved", 255, x.repeated(250), -1,
       [] { Paste(QStringLiteral("😀😀")); }, x.repeated(250) + QStringLiteral("😀"),
       ByteLimitValidator::CutText(255)},
      {"the text after the cursor is kept", 255, x.repeated(251) + "ZZ", 251,
       [] { Paste(QStringLiteral("ёё")); }, x.repeated(251) + QStringLiteral("ёZZ"),
       ByteLimitValidator::CutText(255)},
      {"the limit is the field's width", 10, "", -1, [] { Type(QStringLiteral("абвгдеж")); },
       QStringLiteral("абвгд"), ByteLimitValidator::RefusedText(10)},
      {"a text that fits is taken whole", 255, "", -1, [] { Paste(QStringLiteral("проба")); },
       QStringLiteral("проба"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QToolTip::hideText();
    EditedGrid grid(1, c.note_width);
    ASSERT_TRUE(grid.model().setData(grid.model().index(0, kColumnNote), c.note));
    QLineEdit* editor = grid.Edit(0, kColumnNote);
    ASSERT_NE(editor, nullptr);
    editor->setCursorPosition(c.cursor < 0 ? static_cast<int>(editor->text().size()) : c.cursor);
    c.input();

    EXPECT_EQ(editor->text(), c.kept);
    EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), c.told);
    Key(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(grid.Stored(1, kNoteField), c.kept.toStdString());
  }
}

}  // namespace
}  // namespace ionlog

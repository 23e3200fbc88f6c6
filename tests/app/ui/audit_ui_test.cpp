// The audit trail through the window: with [Audit] Enabled=1 a cell edited in the grid, a record
// deleted with the grid's command and the table cleared with the window's button are each found
// by the real ionlog-tool audit, with their texts, user and time; the grid marks the edited
// cell, and "История изменений" lists the trail and filters it to the current record.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "app/ui/main_form_fixture.h"
#include "dbf/dbf_table.h"
#include "dbf/dbf_test_util.h"
#include "log/table/log_schema.h"
#include "log/ui/audit_history_dialog.h"
#include "log/ui/audit_trail_model.h"
#include "log/ui/log_grid.h"
#include "log/ui/log_table_model.h"
#include "platform/user_name.h"
#include "support/files.h"
#include "support/qt_test_util.h"
#include "support/run_tool.h"

namespace ionlog {
namespace {

using testing::ChangeFieldOutside;
using testing::Child;
using ::testing::HasSubstr;
using testing::Key;
using testing::ProgramRun;
using testing::RunTool;

constexpr int kColumnValue = 5;
constexpr int kColumnNote = 12;

class AuditUiTest : public MainFormFixture {
 protected:
  // A shown window over a new table of three readings (pH 7.01, 7.02, 7.03), the trail on or off.
  std::unique_ptr<TMainForm> WindowWithReadings(bool trail) {
    std::ofstream(File("INI.ini"), std::ios::binary)
        << (trail ? "[Audit]\r\nEnabled=1\r\n" : "[Main]\r\n");
    auto form = MakeForm({.shown = true});
    dialogs_.save_answers.push_back(SaveChoice{QString::fromStdString(table_), 1});
    Child<QAction>(form.get(), "MINew")->trigger();
    EXPECT_EQ(form->log_table().IsAudited(), trail);
    for (int second = 1; second <= 3; ++second) {
      form->AppendLogRecord(ExportReading(second, "7.0" + std::to_string(second)));
    }
    QApplication::setActiveWindow(form.get());
    return form;
  }

  // Types `text` into the cell as the operator does: its editor opened, the text replaced, Enter.
  static void EditCell(TMainForm& form, int row, int column, const QString& text) {
    LogGrid* grid = Grid(form);
    const QModelIndex cell = grid->model()->index(row, column);
    grid->setCurrentIndex(cell);
    grid->setFocus();
    grid->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    testing::Type(text);
    Key(editor, Qt::Key_Return);
    QApplication::processEvents();  // the delegate stores the text from the event loop
  }

  static QModelIndex Cell(const TMainForm& form, int row, int column) {
    return Grid(form)->model()->index(row, column);
  }

  // The pixel just inside the top right corner of a cell, as the grid paints it.
  static QRgb CornerPixel(const TMainForm& form, int row, int column) {
    LogGrid* grid = Grid(form);
    const QImage picture = grid->viewport()->grab().toImage();
    const QRect rect = grid->visualRect(Cell(form, row, column));
    return picture.pixel(rect.right() - 1, rect.top() + 1);
  }

  AuditHistoryDialog* OpenHistory(TMainForm& form) {
    Child<QAction>(&form, "MIHistory")->trigger();
    auto* dialog = form.findChild<AuditHistoryDialog*>();
    EXPECT_NE(dialog, nullptr);
    return dialog;
  }

  // The texts of one column of the dialog's rows.
  static std::vector<std::string> Column(const AuditHistoryDialog& dialog, int column) {
    std::vector<std::string> texts;
    const QAbstractItemModel* model = dialog.view()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      texts.push_back(model->index(row, column).data().toString().toStdString());
    }
    return texts;
  }

  // Another program changes one field of the table's file (the window does not hold it then).
  void ChangeOutside(int64_t recno, std::string_view field, const std::string& text) const {
    ChangeFieldOutside(table_, recno, field, text);
  }

  // The window over the table of WindowWithReadings whose second VALUE another program changed
  // from 7.02 to 7.99 while the window had it closed, opened again and checked.
  std::unique_ptr<TMainForm> WindowOverAChangedTable() {
    auto form = WindowWithReadings(true);
    Child<QAction>(form.get(), "MIClose")->trigger();
    ChangeOutside(2, kFieldValue, "7.99");
    OpenLogTable(*form, QString::fromStdString(table_));
    AuditChecker(*form).WaitForResult();
    return form;
  }

  std::string table_ = File("log.dbf");
};

const QColor kChangedOutsideMark(0xD0, 0x00, 0x00);

TEST_F(AuditUiTest, EditDeleteAndClearThroughTheWindowAreInTheToolsTrail) {
  auto form = WindowWithReadings(true);
  ASSERT_EQ(GridRows(*form), 3);

  EditCell(*form, 0, kColumnValue, "7.05");
  EXPECT_EQ(form->log_table().ReadRecordTexts(1)[6], "7.05");  // VALUE
  EditCell(*form, 1, kColumnNote, "электрод промыт");
  // Ctrl+Delete on the third row.
  Grid(*form)->setCurrentIndex(Cell(*form, 2, 0));
  Grid(*form)->delete_action()->trigger();
  ASSERT_EQ(GridRows(*form), 2);
  EXPECT_TRUE(dialogs_.errors.isEmpty()) << dialogs_.errors.join("\n").toStdString();

  Click(*form, "ClearGridButton");
  ASSERT_EQ(GridRows(*form), 0);
  Child<QAction>(form.get(), "MIClose")->trigger();
  ASSERT_TRUE(dialogs_.errors.isEmpty()) << dialogs_.errors.join("\n").toStdString();

  const ProgramRun list = RunTool({"audit", table_});
  ASSERT_EQ(list.status, 0) << list.err;
  const std::string user = UserName();
  // Each change: the entry's time with its offset, computer, the user, the program, its texts.
  const auto change = [&](const std::string& what) {
    return std::regex(
        "[0-9]+\t20[0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]"
        "[-+][0-9][0-9]:[0-9][0-9]\t[^\t]+\t" +
        user + "\tionlog [0-9.]+\t" + what + "(\t.*)?");
  };
  const std::vector<std::string> lines = Lines(list.out);
  const auto found = [&](const std::string& what) {
    const std::regex pattern = change(what);
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return std::regex_match(line, pattern); });
  };
  EXPECT_EQ(found("edit\trecord=1\tfield=VALUE\told=7\\.01\tnew=7\\.05"), 1) << list.out;
  EXPECT_EQ(found("edit\trecord=2\tfield=NOTE\told=" + std::string(kDefaultNote) +
                  "\tnew=электрод промыт"),
            1)
      << list.out;
  EXPECT_EQ(found("delete\trecord=3"), 1) << list.out;
  EXPECT_EQ(found("clear\trecords=3"), 1) << list.out;

  // Nothing changed the table behind the program's back: the check finds nothing.
  const ProgramRun verify = RunTool({"audit", "--verify", table_});
  EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
  EXPECT_THAT(verify.out, HasSubstr("the chain is whole and the table is as its journal says"));
}

TEST_F(AuditUiTest, AnEditedCellIsMarkedAndItsTooltipSaysWhatItWasByWhomAndWhen) {
  auto form = WindowWithReadings(true);
  EditCell(*form, 0, kColumnValue, "7.05");
  EditCell(*form, 0, kColumnValue, "7.06");

  const QModelIndex edited = Cell(*form, 0, kColumnValue);
  EXPECT_TRUE(edited.data(LogTableModel::kEditedRole).toBool());
  const std::string tip = edited.data(Qt::ToolTipRole).toString().toStdString();
  const std::regex both("Было: 7\\.01\nСтало: 7\\.05\nИзменил: " + UserName() +
                        ", 20[0-9-]+ [0-9:]+\n\nБыло: 7\\.05\nСтало: 7\\.06\nИзменил: " +
                        UserName() + ", 20[0-9-]+ [0-9:]+");
  EXPECT_TRUE(std::regex_match(tip, both)) << tip;
  // The other cells of the record and the same cell of another record carry nothing.
  for (const QModelIndex& other : {Cell(*form, 0, kColumnNote), Cell(*form, 1, kColumnValue)}) {
    EXPECT_FALSE(other.data(LogTableModel::kEditedRole).toBool());
    EXPECT_FALSE(other.data(Qt::ToolTipRole).isValid());
  }
  // The mark is in the picture: the edited cell's corner is painted, an unedited one's is not.
  Grid(*form)->setCurrentIndex(Cell(*form, 2, 0));  // no focus frame on the cells compared
  const QColor mark(0xE0, 0x60, 0x00);
  EXPECT_EQ(QColor(CornerPixel(*form, 0, kColumnValue)), mark);
  EXPECT_NE(QColor(CornerPixel(*form, 1, kColumnValue)), mark);
  EXPECT_NE(QColor(CornerPixel(*form, 0, kColumnNote)), mark);

  // Opened again, the table's journal gives the same marks.
  Child<QAction>(form.get(), "MIClose")->trigger();
  OpenLogTable(*form, QString::fromStdString(table_));
  EXPECT_TRUE(Cell(*form, 0, kColumnValue).data(LogTableModel::kEditedRole).toBool());
  EXPECT_EQ(Cell(*form, 0, kColumnValue).data(Qt::ToolTipRole).toString().toStdString(), tip);
}

TEST_F(AuditUiTest, HistoryListsTheChangesAndFiltersToTheCurrentRecord) {
  auto form = WindowWithReadings(true);
  EditCell(*form, 0, kColumnValue, "7.05");
  EditCell(*form, 1, kColumnNote, "проба");
  EditCell(*form, 1, kColumnValue, "7.12");
  Grid(*form)->setCurrentIndex(Cell(*form, 1, 0));  // record 2 is current

  AuditHistoryDialog* dialog = OpenHistory(*form);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->note()->isHidden());
  const std::vector<std::string> kinds = {"Создана таблица", "Изменено поле", "Изменено поле",
                                          "Изменено поле"};
  EXPECT_EQ(Column(*dialog, AuditTrailModel::kKind), kinds);
  EXPECT_EQ(Column(*dialog, AuditTrailModel::kRecord),
            (std::vector<std::string>{"", "1", "2", "2"}));
  EXPECT_EQ(Column(*dialog, AuditTrailModel::kOld),
            (std::vector<std::string>{"", "7.01", std::string(kDefaultNote), "7.02"}));
  EXPECT_EQ(Column(*dialog, AuditTrailModel::kNew),
            (std::vector<std::string>{"", "7.05", "проба", "7.12"}));
  EXPECT_EQ(Column(*dialog, AuditTrailModel::kUser)[1], UserName());

  dialog->current_only()->setChecked(true);
  // Fields are named by their column titles.
  EXPECT_EQ(Column(*dialog, AuditTrailModel::kField),
            (std::vector<std::string>{"Пояснения (пользователя)", "Результат измерения"}));
  dialog->readings()->setChecked(true);  // the reading of record 2 joins its edits
  EXPECT_EQ(Column(*dialog, AuditTrailModel::kKind),
            (std::vector<std::string>{"Добавлено показание", "Изменено поле", "Изменено поле"}));
  dialog->current_only()->setChecked(false);
  EXPECT_EQ(Column(*dialog, AuditTrailModel::kKind).size(), 7u);  // create, 3 readings, 3 edits
  dialog->close();
}

TEST_F(AuditUiTest, WithoutATrailNothingIsMarkedAndTheHistorySaysWhy) {
  auto form = WindowWithReadings(false);
  EditCell(*form, 0, kColumnValue, "7.05");
  EXPECT_EQ(form->log_table().ReadRecordTexts(1)[6], "7.05");
  EXPECT_FALSE(Cell(*form, 0, kColumnValue).data(LogTableModel::kEditedRole).toBool());
  EXPECT_FALSE(Cell(*form, 0, kColumnValue).data(Qt::ToolTipRole).isValid());
  EXPECT_FALSE(std::filesystem::exists(table_ + ".audit"));

  AuditHistoryDialog* dialog = OpenHistory(*form);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->note()->text(), "Журнал изменений этой таблицы не ведётся.");
  EXPECT_EQ(dialog->model(), nullptr);
  EXPECT_FALSE(dialog->current_only()->isEnabled());
  EXPECT_FALSE(dialog->readings()->isEnabled());
  delete dialog;

  Child<QAction>(form.get(), "MIClose")->trigger();
  dialog = OpenHistory(*form);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->note()->text(), "Таблица не открыта.");
}

TEST_F(AuditUiTest, ATableChangedOutsideIsCheckedWhenOpenedAndTheChangeShown) {
  auto form = WindowWithReadings(true);
  Child<QAction>(form.get(), "MIClose")->trigger();
  ChangeOutside(2, kFieldValue, "7.99");
  OpenLogTable(*form, QString::fromStdString(table_));
  // The check runs on a thread of its own: the table is open and shown meanwhile.
  EXPECT_EQ(GridRows(*form), 3);
  EXPECT_TRUE(AuditChecker(*form).checking());
  EXPECT_TRUE(dialogs_.warnings.isEmpty());
  AuditChecker(*form).WaitForResult();

  ASSERT_EQ(dialogs_.warnings.size(), 1);
  const std::string message = dialogs_.warnings[0].toStdString();
  EXPECT_THAT(message, HasSubstr("Расхождений: 1."));
  EXPECT_THAT(message, HasSubstr("Первое: запись 2, поле \"Результат измерения\": в таблице "
                                 "\"7.99\", по журналу \"7.02\"."));
  EXPECT_TRUE(dialogs_.errors.isEmpty()) << dialogs_.errors.join("\n").toStdString();

  // The cell is marked apart from edits, its tooltip says what the journal has and the table.
  const QModelIndex changed = Cell(*form, 1, kColumnValue);
  EXPECT_TRUE(changed.data(LogTableModel::kTamperedRole).toBool());
  EXPECT_FALSE(changed.data(LogTableModel::kEditedRole).toBool());
  EXPECT_EQ(changed.data(Qt::ToolTipRole).toString().toStdString(),
            "Изменено в обход программы\nПо журналу: 7.02\nВ таблице: 7.99");
  for (const QModelIndex& other : {Cell(*form, 1, kColumnNote), Cell(*form, 0, kColumnValue)}) {
    EXPECT_FALSE(other.data(LogTableModel::kTamperedRole).toBool());
    EXPECT_FALSE(other.data(Qt::ToolTipRole).isValid());
  }
  Grid(*form)->setCurrentIndex(Cell(*form, 2, 0));  // no focus frame on the cells compared
  EXPECT_EQ(QColor(CornerPixel(*form, 1, kColumnValue)), kChangedOutsideMark);
  EXPECT_NE(QColor(CornerPixel(*form, 0, kColumnValue)), kChangedOutsideMark);

  // "История изменений" lists the finding first, then the journal.
  Grid(*form)->setCurrentIndex(Cell(*form, 0, 0));  // record 1 is current
  AuditHistoryDialog* dialog = OpenHistory(*form);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->note()->isHidden());
  EXPECT_EQ(Column(*dialog, AuditTrailModel::kKind),
            (std::vector<std::string>{"Изменено в обход программы", "Создана таблица",
                                      "Открыта таблица"}));
  EXPECT_EQ(Column(*dialog, AuditTrailModel::kRecord)[0], "2");
  EXPECT_EQ(Column(*dialog, AuditTrailModel::kField)[0], "Результат измерения");
  EXPECT_EQ(Column(*dialog, AuditTrailModel::kOld)[0], "7.02");
  EXPECT_EQ(Column(*dialog, AuditTrailModel::kNew)[0], "7.99");
  dialog->current_only()->setChecked(true);  // the finding is not about record 1
  EXPECT_THAT(Column(*dialog, AuditTrailModel::kKind), ::testing::IsEmpty());
  dialog->readings()->setChecked(true);
  EXPECT_EQ(Column(*dialog, AuditTrailModel::kKind),
            (std::vector<std::string>{"Добавлено показание"}));
  dialog->close();
}

TEST_F(AuditUiTest, ALaterEditOfTheChangedCellWasTheJournalsTextAndTheChangeStaysNamed) {
  auto form = WindowOverAChangedTable();
  ASSERT_EQ(dialogs_.warnings.size(), 1);
  EditCell(*form, 1, kColumnValue, "7.05");
  ASSERT_TRUE(dialogs_.errors.isEmpty()) << dialogs_.errors.join("\n").toStdString();

  const QModelIndex edited = Cell(*form, 1, kColumnValue);
  EXPECT_TRUE(edited.data(LogTableModel::kTamperedRole).toBool());
  EXPECT_TRUE(edited.data(LogTableModel::kEditedRole).toBool());
  const std::string tip = edited.data(Qt::ToolTipRole).toString().toStdString();
  const std::regex both(
      "Изменено в обход программы до правки\nПо журналу: 7\\.02\nВ таблице было: 7\\.99\n\n"
      "Было: 7\\.02\nСтало: 7\\.05\nИзменил: " +
      UserName() + ", 20[0-9-]+ [0-9:]+");
  EXPECT_TRUE(std::regex_match(tip, both)) << tip;

  // The tool still names the change, and so does the window when the table is opened again.
  Child<QAction>(form.get(), "MIClose")->trigger();
  const ProgramRun verify = RunTool({"audit", "--verify", table_});
  EXPECT_EQ(verify.status, 1) << verify.out << verify.err;
  // Two substrings, not a regular expression: GoogleTest's on Windows has no brackets.
  EXPECT_THAT(verify.out,
              ::testing::AllOf(HasSubstr("record 2: field VALUE: changed outside the program "
                                         "before the edit at line "),
                               HasSubstr(": the edit found \"7.99\", the journal had \"7.02\"")));
  OpenLogTable(*form, QString::fromStdString(table_));
  AuditChecker(*form).WaitForResult();
  ASSERT_EQ(dialogs_.warnings.size(), 2);
  EXPECT_THAT(dialogs_.warnings[1].toStdString(),
              HasSubstr("изменено в обход программы до правки"));
  EXPECT_EQ(Cell(*form, 1, kColumnValue).data(Qt::ToolTipRole).toString().toStdString(), tip);
}

TEST_F(AuditUiTest, TheResultOfACheckWhoseTableWasClosedOrReplacedIsDropped) {
  auto form = WindowWithReadings(true);
  Child<QAction>(form.get(), "MIClose")->trigger();
  ChangeOutside(2, kFieldValue, "7.99");
  const QString changed = QString::fromStdString(table_);

  OpenLogTable(*form, changed);
  CloseLogTable(*form);
  EXPECT_FALSE(AuditChecker(*form).checking());
  AuditChecker(*form).WaitForResult();
  QApplication::processEvents();

  OpenLogTable(*form, changed);
  dialogs_.save_answers.push_back(SaveChoice{QString::fromStdString(File("other.dbf")), 1});
  Child<QAction>(form.get(), "MINew")->trigger();  // another table, whose journal is clean
  AuditChecker(*form).WaitForResult();
  QApplication::processEvents();
  EXPECT_TRUE(dialogs_.warnings.isEmpty()) << dialogs_.warnings.join("\n").toStdString();
  EXPECT_TRUE(form->log_table().audit_findings().empty());

  // Left to end, the same check speaks.
  OpenLogTable(*form, changed);
  AuditChecker(*form).WaitForResult();
  EXPECT_EQ(dialogs_.warnings.size(), 1);
}

TEST_F(AuditUiTest, AnEditWhileTheCheckRunsIsNoFinding) {
  auto form = WindowWithReadings(true);
  Child<QAction>(form.get(), "MIClose")->trigger();
  ChangeOutside(2, kFieldValue, "7.99");
  OpenLogTable(*form, QString::fromStdString(table_));
  EditCell(*form, 0, kColumnNote, "промыт");  // the check may have read record 1 before or after
  AuditChecker(*form).WaitForResult();
  // A result arriving while the note was typed left the editor alone.
  EXPECT_EQ(form->log_table().ReadRecordTexts(1)[12], "промыт");
  ASSERT_EQ(dialogs_.warnings.size(), 1);
  const std::vector<AuditFinding>& findings = form->log_table().audit_findings().all();
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].record, 2);
  EXPECT_FALSE(Cell(*form, 0, kColumnNote).data(LogTableModel::kTamperedRole).toBool());
}

}  // namespace
}  // namespace ionlog

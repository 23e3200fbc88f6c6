// Save and Copy of a table that takes several steps of the walk, run behind the progress dialog:
// the dialog's Cancel stops them with nothing written, and work left alone completes. The work
// waits for each progress report to be taken in (LongWorkOptions::on_report), so Cancel falls
// at a known record, whatever the machine's speed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/ui/main_form.h"
#include "app/ui/main_form_fixture.h"
#include "dbf/dbf_table.h"
#include "log/table/log_schema.h"
#include "platform/progress.h"
#include "support/files.h"
#include "widgets/long_work.h"

namespace ionlog {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kRecords = 3 * kProgressStepRecords + 100;  // three reports, then the total
constexpr char kOldBytes[] = "an older file of that name";

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

struct SaveCase {
  const char* name;
  int filter;     // of the save dialog: 0 .dbf, 1 .xls, 2 .xlsx, 3 .csv
  int64_t total;  // what the progress counts up to (packing the .xlsx counts as its rows)
};
constexpr SaveCase kSaveCases[] = {{"out.dbf", 0, kRecords},
                                   {"out.xls", 1, kRecords},
                                   {"out.xlsx", 2, 2 * kRecords},
                                   {"out.csv", 3, kRecords}};

class LongSaveUiTest : public MainFormFixture {
 protected:
  // A window with a log table of kRecords readings open, made without a flush per record.
  std::unique_ptr<TMainForm> MakeFormWithBigTable() {
    const std::string path = File("log.dbf");
    DbfTable::Create(path, 3, 0, LogFieldDefs());
    {
      DbfTable table;
      table.Open(path, OpenMode::kExclusive);
      table.set_sync_each_post(false);
      for (int64_t i = 1; i <= kRecords; ++i) {
        table.Append();
        table.SetField(kFieldN, i);
        table.SetField(kFieldValue, std::string("7.01"));
        table.SetField(kFieldNote, std::string(kDefaultNote));
        table.Post();
      }
      table.Close();
    }
    auto form = MakeForm();
    OpenLogTable(*form, QString::fromStdString(path));
    return form;
  }

  // Every report reaches the test; with `cancel_at`, Cancel is pressed at the first report of at
  // least that many records, as an operator would press it.
  void WatchReports(int64_t cancel_at = -1) {
    dialogs_.long_work.show_after_ms = 0;
    dialogs_.long_work.cancel_grace_ms = 24 * 3600 * 1000;  // the work is always waited for
    dialogs_.long_work.on_report = [this, cancel_at](QDialog& dialog, int64_t done, int64_t total) {
      reports_.push_back(done);
      totals_.push_back(total);
      dialog_shown_ = dialog_shown_ || dialog.isVisible();
      if (const QLabel* label = dialog.findChild<QLabel*>()) caption_ = label->text();
      title_ = dialog.windowTitle();
      auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("LongWorkCancel"));
      ASSERT_NE(cancel, nullptr);
      button_ = cancel->text();
      if (cancel_at >= 0 && done >= cancel_at && cancel->isEnabled()) cancel->click();
    };
  }

  std::vector<int64_t> reports_;
  std::vector<int64_t> totals_;
  bool dialog_shown_ = false;
  QString caption_;
  QString title_;
  QString button_;
};

TEST_F(LongSaveUiTest, CancelledSaveLeavesTheOlderFileAndNoTemporaryFile) {
  for (const SaveCase& c : kSaveCases) {
    SCOPED_TRACE(c.name);
    reports_.clear();
    auto form = MakeFormWithBigTable();
    form->log_table().SetCurrent(5);
    const std::string log_bytes = FileBytes(File("log.dbf"));
    const std::string target = File(c.name);
    WriteFile(target, kOldBytes);
    const std::set<std::string> names = FileNames(Folder());
    WatchReports(/*cancel_at=*/2 * kProgressStepRecords);
    dialogs_.save_answers.push_back(SaveChoice{QString::fromStdString(target), c.filter});
    Click(*form, "SaveGridButton");
    JoinAbandonedLongWork();

    EXPECT_TRUE(dialogs_.errors.isEmpty()) << dialogs_.errors.join("; ").toStdString();
    // Stopped at the report where Cancel was pressed: no report after it.
    EXPECT_THAT(reports_, testing::ElementsAre(kProgressStepRecords, 2 * kProgressStepRecords));
    EXPECT_TRUE(dialog_shown_);
    EXPECT_EQ(caption_, QStringLiteral("Сохранение..."));
    EXPECT_EQ(title_, QStringLiteral("Сохранение"));  // the work, not the program's file
    EXPECT_EQ(button_, QStringLiteral("Отмена"));
    EXPECT_EQ(FileBytes(target), kOldBytes);
    EXPECT_EQ(FileNames(Folder()), names);
    // The log table is the one it was, shown from its first record as Save leaves it.
    EXPECT_EQ(form->log_table().table().path(), File("log.dbf"));
    EXPECT_EQ(form->log_table().RecNo(), 1);
    EXPECT_EQ(GridRows(*form), kRecords);
    form.reset();
    EXPECT_EQ(FileBytes(File("log.dbf")), log_bytes);
    fs::remove(target);
  }
}

TEST_F(LongSaveUiTest, SaveLeftAloneReportsUpToTheTotalAndReplacesTheOlderFile) {
  for (const SaveCase& c : kSaveCases) {
    SCOPED_TRACE(c.name);
    reports_.clear();
    totals_.clear();
    auto form = MakeFormWithBigTable();
    const std::string target = File(c.name);
    WriteFile(target, kOldBytes);
    WatchReports();
    dialogs_.save_answers.push_back(SaveChoice{QString::fromStdString(target), c.filter});
    Click(*form, "SaveGridButton");

    EXPECT_TRUE(dialogs_.errors.isEmpty()) << dialogs_.errors.join("; ").toStdString();
    EXPECT_THAT(reports_, testing::ElementsAre(kProgressStepRecords, 2 * kProgressStepRecords,
                                               3 * kProgressStepRecords, c.total));
    EXPECT_THAT(totals_, testing::Each(c.total));
    EXPECT_NE(FileBytes(target), kOldBytes);
    if (c.filter == 0) {  // the copy became the log table, with every record
      EXPECT_EQ(form->log_table().table().path(), target);
      EXPECT_EQ(form->log_table().table().RecordCount(), kRecords);
    }
    form.reset();
    fs::remove(target);
    fs::remove(File("out.cpg"));
  }
}

TEST_F(LongSaveUiTest, CancelledCopyKeepsTheClipboardAndTheCurrentRecord) {
  auto form = MakeFormWithBigTable();
  QGuiApplication::clipboard()->setText(QStringLiteral("keep"));
  form->log_table().SetCurrent(7);
  WatchReports(/*cancel_at=*/kProgressStepRecords);
  Click(*form, "CopyGridButton");

  EXPECT_TRUE(dialogs_.errors.isEmpty());
  EXPECT_THAT(reports_, testing::ElementsAre(kProgressStepRecords));
  EXPECT_EQ(caption_, QStringLiteral("Копирование..."));
  EXPECT_EQ(title_, QStringLiteral("Копирование"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("keep"));
  EXPECT_EQ(form->log_table().RecNo(), 7);

  // Left alone, the same Copy puts the whole table on the clipboard.
  reports_.clear();
  WatchReports();
  Click(*form, "CopyGridButton");
  EXPECT_EQ(reports_.back(), kRecords);
  EXPECT_EQ(QGuiApplication::clipboard()->text().count(QStringLiteral("\r\n")), kRecords + 1);
  EXPECT_EQ(form->log_table().RecNo(), 1);
}

}  // namespace
}  // namespace ionlog

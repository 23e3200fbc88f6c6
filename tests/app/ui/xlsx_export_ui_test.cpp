// Save with the "Excel 2007+" filter, driven through the main window with a scripted dialog.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "app/ui/main_form.h"
#include "app/ui/main_form_fixture.h"
#include "support/files.h"

namespace ionlog {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Positions in the dialog's filter list, counted from 0: "DBF files" is 0, so the xls filter is 1.
// They must follow the order of the list that the first test compares, or the scripted answers
// pick another format.
constexpr int kXls = 1;
constexpr int kXlsx = 2;
constexpr int kCsv = 3;

class XlsxExportUiTest : public MainFormFixture {
 protected:
  // Builds the table through the form itself, so the grid's open table is the one a later Save
  // exports. It holds readings 1 to `records` in that order.
  std::unique_ptr<TMainForm> MakeFormWithTable(const std::string& name, int records) {
    auto form = MakeForm();
    form->CreateLogTable(QString::fromStdString(File(name)));
    for (int i = 1; i <= records; ++i) form->AppendLogRecord(ExportReading(i));
    return form;
  }

  // Queues one answer for one press of the save button, so it has to come before the click. A
  // click with nothing queued counts as cancelled.
  void AnswerSave(const std::string& path, int filter) {
    dialogs_.save_answers.push_back(SaveChoice{QString::fromStdString(path), filter});
  }
};

TEST_F(XlsxExportUiTest, ThirdFilterComesAfterTheOthersWhichKeepTheirPreselection) {
  auto form = MakeFormWithTable("log.dbf", 1);
  Click(*form, "SaveGridButton");  // cancelled
  ASSERT_EQ(dialogs_.save_requests.size(), 1u);
  EXPECT_EQ(dialogs_.save_requests[0].filters,
            QStringList(
                {"DBF files (*.dbf)", "XSL files (*.xls)", "Excel 2007+ (*.xlsx)", "CSV (*.csv)"}));
  EXPECT_EQ(dialogs_.save_requests[0].filter_index, kXls);
}

TEST_F(XlsxExportUiTest, ChosenFilterForcesTheXlsxExtensionAndIsPreselectedNextTime) {
  // The folder's name has a dot of its own: only the file's extension may change, from
  // my.data/report.xls to my.data/report.xlsx.
  fs::create_directory(File("my.data"));
  auto form = MakeFormWithTable("log.dbf", 2);
  const std::string log_bytes = FileBytes(File("log.dbf"));
  AnswerSave(File("my.data/report.xls"), kXlsx);
  Click(*form, "SaveGridButton");
  AnswerSave(File("измерения"), kXlsx);  // a Cyrillic name, typed without its extension
  Click(*form, "SaveGridButton");

  EXPECT_TRUE(dialogs_.errors.isEmpty());
  ASSERT_EQ(dialogs_.save_requests.size(), 2u);
  EXPECT_EQ(dialogs_.save_requests[1].filter_index, kXlsx);
  EXPECT_THAT(FileNames(File("my.data")), ElementsAre("report.xlsx"));
  EXPECT_EQ(FileBytes(File("my.data/report.xlsx")).substr(0, 4), "PK\x03\x04");  // a zip package
  EXPECT_EQ(FileBytes(File("измерения.xlsx")).substr(0, 4), "PK\x03\x04");
  // The export must not turn the grid to the file it wrote: the same table stays open, on record
  // 1, with no freeze left pending.
  EXPECT_EQ(form->log_table().table().path(), File("log.dbf"));
  EXPECT_EQ(form->log_table().RecNo(), 1);
  EXPECT_EQ(form->log_table().freeze_count(), 0);
  // The form goes first, so the comparison also covers whatever closing the table may write.
  form.reset();
  EXPECT_EQ(FileBytes(File("log.dbf")), log_bytes);
  // No temporary file stays behind.
  EXPECT_EQ(FileNames(Folder()),
            (std::set<std::string>{"log.cpg", "log.dbf", "my.data", "измерения.xlsx"}));
}

// The fourth filter writes CSV: every column of the grid's table, whatever the view.
TEST_F(XlsxExportUiTest, CsvFilterForcesTheCsvExtensionAndWritesEveryColumn) {
  auto form = MakeFormWithTable("log.dbf", 2);
  AnswerSave(File("report.xls"), kCsv);
  Click(*form, "SaveGridButton");
  EXPECT_TRUE(dialogs_.errors.isEmpty());
  const std::string csv = FileBytes(File("report.csv"));
  // The text starts with the UTF-8 byte order mark, directly followed by the first column's title.
  ASSERT_TRUE(csv.starts_with("\xEF\xBB\xBF№ п/п,")) << csv;
  EXPECT_NE(csv.find(",Дата и время_,"), std::string::npos);
  size_t rows = 0;
  // Counts line ends, stepping over both characters of each pair. Two records and the title row
  // give 3, so the last row must be terminated too.
  for (size_t end = csv.find("\r\n"); end != std::string::npos; end = csv.find("\r\n", end + 2)) {
    ++rows;
  }
  EXPECT_EQ(rows, 3u);
  EXPECT_EQ(form->log_table().RecNo(), 1);
  EXPECT_EQ(form->log_table().freeze_count(), 0);
  EXPECT_FALSE(fs::exists(File("report.xls")));
}

TEST_F(XlsxExportUiTest, FailedSaveShowsTheErrorAndLeavesNothingBehind) {
  auto form = MakeFormWithTable("log.dbf", 2);
  // The folder is never created. The expected message names the path with .xlsx already added,
  // though the answer had no extension.
  AnswerSave(File("missing/report"), kXlsx);
  Click(*form, "SaveGridButton");
  const std::string target = File("missing/report.xlsx");
  EXPECT_THAT(dialogs_.errors,
              ElementsAre(QString::fromStdString("Unable to open file \"" + target + "\"")));
  EXPECT_EQ(form->log_table().RecNo(), 1);
  EXPECT_EQ(form->log_table().freeze_count(), 0);
  EXPECT_EQ(FileNames(Folder()), (std::set<std::string>{"log.cpg", "log.dbf"}));
}

TEST_F(XlsxExportUiTest, SaveOntoTheOpenTablesOwnFileIsRefused) {
  // With this name the forced extension changes nothing, so the export's target is exactly the
  // open table's path.
  auto form = MakeFormWithTable("log.xlsx", 2);  // New keeps the name exactly as typed
  const std::string path = File("log.xlsx");
  const std::string bytes = FileBytes(path);
  AnswerSave(path, kXlsx);
  Click(*form, "SaveGridButton");
  EXPECT_THAT(dialogs_.errors,
              ElementsAre(QString::fromStdString("Unable to open file \"" + path + "\"")));
  EXPECT_EQ(FileBytes(path), bytes);
  EXPECT_EQ(form->log_table().table().path(), path);
}

}  // namespace
}  // namespace ionlog

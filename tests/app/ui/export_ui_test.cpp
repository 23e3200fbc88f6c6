// Clear, Copy and Save driven through the main window, with the file dialog answered by a script.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QXmlStreamReader>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "app/ui/main_form.h"
#include "app/ui/main_form_fixture.h"
#include "dbf/dbf_code_page.h"
#include "log/table/log_schema.h"
#include "log/ui/log_grid.h"
#include "log/ui/log_grid_export.h"
#include "support/files.h"

namespace ionlog {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StartsWith;

constexpr int kDbf = 0;
constexpr int kXls = 1;

// The number of <Row> elements, or -1 when the document is not well-formed.
int WorkbookRows(const std::string& path) {
  const std::string bytes = FileBytes(path);
  QXmlStreamReader xml(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  int rows = 0;
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QStringLiteral("Row")) {
      ++rows;
    }
  }
  return xml.hasError() ? -1 : rows;
}

constexpr char kTitleLine[] =
    "№ п/п\t№ Прибора\t№ режима измерения\tКанал\tИон\tРезультат измерения\tРазмер- ность\t"
    "Темпе- ратура\tВремя\tДата\tПояснения (пользователя)\t\r\n";

class ExportUiTest : public MainFormFixture {
 protected:
  void SetUp() override { Clipboard()->setText(QStringLiteral("keep")); }

  std::unique_ptr<TMainForm> MakeForm(bool extended_view = false) {
    return MainFormFixture::MakeForm({.extended_view = extended_view});
  }

  // A window with the table `name` open, holding `records` readings.
  std::unique_ptr<TMainForm> MakeFormWithTable(const std::string& name, int records) {
    auto form = MakeForm();
    form->CreateLogTable(QString::fromStdString(File(name)));
    for (int i = 1; i <= records; ++i) form->AppendLogRecord(ExportReading(i));
    return form;
  }

  static QClipboard* Clipboard() { return QGuiApplication::clipboard(); }

  void AnswerSave(const std::string& path, int filter) {
    dialogs_.save_answers.push_back(SaveChoice{QString::fromStdString(path), filter});
  }
};

TEST_F(ExportUiTest, CancelledSaveWritesNothingAndAsksAsDesigned) {
  auto form = MakeFormWithTable("log.dbf", 2);
  form->log_table().SetCurrent(2);
  form->findChild<QAction*>(QStringLiteral("MenuItem1"))->trigger();  // acts as the button

  ASSERT_EQ(dialogs_.save_requests.size(), 1u);
  const FileDialogRequest& request = dialogs_.save_requests[0];
  EXPECT_EQ(request.title, "Save file as");
  EXPECT_EQ(request.filters, QStringList({"DBF files (*.dbf)", "XSL files (*.xls)",
                                          "Excel 2007+ (*.xlsx)", "CSV (*.csv)"}));
  EXPECT_EQ(request.filter_index, kXls);
  EXPECT_EQ(request.directory.toStdString(), Folder() + "/DB");
  EXPECT_FALSE(fs::exists(File("DB")));  // the starting folder is not created
  EXPECT_TRUE(dialogs_.errors.isEmpty());
  EXPECT_EQ(FileNames(Folder()), (std::set<std::string>{"log.cpg", "log.dbf"}));
  EXPECT_EQ(form->log_table().table().path(), File("log.dbf"));
  EXPECT_EQ(form->log_table().RecNo(), 1);
}

// A copy that keeps its files in the user's folders (an installed one) starts Save and New beside
// the open table, and New without one in its data folder: never in the working folder, which is
// hidden application data there.
TEST_F(ExportUiTest, InstalledCopySavesBesideTheTable) {
  const std::string data_folder = File("Documents");
  const std::string tables = File("tables");
  fs::create_directories(data_folder);
  fs::create_directories(tables);
  auto form = MainFormFixture::MakeForm({.data_folder = data_folder, .saves_beside_tables = true});
  form->findChild<QAction*>(QStringLiteral("MINew"))->trigger();  // cancelled
  form->CreateLogTable(QString::fromStdString(tables + "/log.dbf"));
  form->AppendLogRecord(ExportReading(1));
  Click(*form, "SaveGridButton");  // cancelled
  form->findChild<QAction*>(QStringLiteral("MINew"))->trigger();
  ASSERT_EQ(dialogs_.save_requests.size(), 3u);
  EXPECT_EQ(fs::path(dialogs_.save_requests[0].directory.toStdString()), fs::path(data_folder));
  EXPECT_EQ(fs::path(dialogs_.save_requests[1].directory.toStdString()), fs::path(tables));
  EXPECT_EQ(fs::path(dialogs_.save_requests[2].directory.toStdString()), fs::path(tables));
  EXPECT_TRUE(dialogs_.errors.isEmpty());
}

TEST_F(ExportUiTest, NoDialogWhenThereIsNothingToExport) {
  auto form = MakeForm();
  Click(*form, "SaveGridButton");  // no table open
  form->CreateLogTable(QString::fromStdString(File("empty.dbf")));
  Click(*form, "SaveGridButton");  // a table without records
  CloseLogTable(*form);
  Click(*form, "SaveGridButton");
  EXPECT_TRUE(dialogs_.save_requests.empty());
  EXPECT_TRUE(dialogs_.errors.isEmpty());
  EXPECT_EQ(form->log_table().freeze_count(), 0);
}

TEST_F(ExportUiTest, ChosenFilterForcesTheExtensionOfTheFileName) {
  struct Case {
    const char* typed;
    int filter;
    const char* written;
  };
  const Case cases[] = {
      {"report.txt", kXls, "report.xls"},
      {"report.txt", kDbf, "report.dbf"},
      {"my.data/report", kXls, "my.data/report.xls"},
      {"my.data/report", kDbf, "my.data/report.dbf"},
  };
  fs::create_directory(File("my.data"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    auto form = MakeFormWithTable("log.dbf", 2);
    const std::string log_bytes = FileBytes(File("log.dbf"));
    const std::string written = File(c.written);
    AnswerSave(File(c.typed), c.filter);
    Click(*form, "SaveGridButton");

    EXPECT_TRUE(dialogs_.errors.isEmpty());
    EXPECT_TRUE(fs::is_regular_file(written));
    EXPECT_FALSE(fs::exists(File(c.typed)));
    if (c.filter == kXls) {
      EXPECT_EQ(WorkbookRows(written), 3);  // well-formed: title row and two records
      EXPECT_EQ(form->log_table().table().path(), File("log.dbf"));
    } else {
      EXPECT_EQ(form->log_table().table().path(), written);
      EXPECT_EQ(form->windowTitle(), QStringLiteral("Чтение данных - ") +
                                         QDir::toNativeSeparators(QString::fromStdString(written)));
      EXPECT_EQ(settings_.StoredValue("DB"), written);
      EXPECT_EQ(GridRows(*form), 2);
      EXPECT_EQ(form->log_table().RecNo(), 1);
      EXPECT_EQ(FileBytes(CodePagePath(written)), "UTF-8");
    }
    form.reset();
    EXPECT_EQ(FileBytes(File("log.dbf")), log_bytes);
    fs::remove(written);
    fs::remove(CodePagePath(written));
  }
  // Nothing but the table and the saved files: no temporary file stays behind.
  EXPECT_EQ(FileNames(Folder()), (std::set<std::string>{"log.cpg", "log.dbf", "my.data"}));
  EXPECT_TRUE(fs::is_empty(File("my.data")));
}

TEST_F(ExportUiTest, LastChosenFilterIsPreselectedNextTime) {
  auto form = MakeFormWithTable("log.dbf", 1);
  AnswerSave(File("copy"), kDbf);
  Click(*form, "SaveGridButton");
  Click(*form, "SaveGridButton");  // cancelled
  ASSERT_EQ(dialogs_.save_requests.size(), 2u);
  EXPECT_EQ(dialogs_.save_requests[0].filter_index, kXls);
  EXPECT_EQ(dialogs_.save_requests[1].filter_index, kDbf);
}

TEST_F(ExportUiTest, SaveAsTableCopiesOnlyActiveRecordsAndLeavesThePreviousFileClosed) {
  auto form = MakeFormWithTable("log.dbf", 3);
  form->log_table().DeleteRecord(2);
  const std::string log_bytes = FileBytes(File("log.dbf"));
  const std::string copy = File("copy.dbf");
  AnswerSave(copy, kDbf);
  Click(*form, "SaveGridButton");

  ASSERT_TRUE(dialogs_.errors.isEmpty()) << dialogs_.errors.join("\n").toStdString();
  DbfTable& table = form->log_table().table();
  EXPECT_EQ(table.path(), copy);
  EXPECT_EQ(table.RecordCount(), 2);
  EXPECT_EQ(form->log_table().ReadRecordTexts(1)[0], "1");
  EXPECT_EQ(form->log_table().ReadRecordTexts(2)[0], "3");
  EXPECT_EQ(GridRows(*form), 2);

  EXPECT_EQ(FileBytes(File("log.dbf")), log_bytes);
  DbfTable previous;
  previous.Open(File("log.dbf"), OpenMode::kExclusive);  // nobody holds it any more
  EXPECT_EQ(previous.RecordCount(), 3);
}

TEST_F(ExportUiTest, SaveOntoTheOpenTablesOwnFileIsRefused) {
  // A table may carry the workbook's extension: New keeps the name exactly as typed.
  for (const auto& [name, filter] : {std::pair{"log.dbf", kDbf}, std::pair{"log.xls", kXls}}) {
    SCOPED_TRACE(name);
    dialogs_.errors.clear();
    auto form = MakeFormWithTable(name, 2);
    const std::string path = File(name);
    const std::string bytes = FileBytes(path);
    AnswerSave(path, filter);
    Click(*form, "SaveGridButton");

    EXPECT_THAT(dialogs_.errors,
                ElementsAre(QString::fromStdString("Unable to open file \"" + path + "\"")));
    EXPECT_TRUE(form->log_table().IsOpen());
    EXPECT_EQ(form->log_table().table().path(), path);
    EXPECT_EQ(FileBytes(path), bytes);
    form->AppendLogRecord(ExportReading(3));  // the open table still writes into the named file
    EXPECT_EQ(GridRows(*form), 3);
    form.reset();
    DbfTable reopened;
    reopened.Open(path, OpenMode::kReadOnly);
    EXPECT_EQ(reopened.RecordCount(), 3);
  }
  EXPECT_EQ(FileNames(Folder()), (std::set<std::string>{"log.cpg", "log.dbf", "log.xls"}));
}

TEST_F(ExportUiTest, FailedSaveShowsTheErrorAndLeavesNothingBehind) {
  for (int filter : {kDbf, kXls}) {
    SCOPED_TRACE(filter);
    dialogs_.errors.clear();
    auto form = MakeFormWithTable("log.dbf", 2);
    AnswerSave(File("missing/report"), filter);
    Click(*form, "SaveGridButton");
    EXPECT_EQ(dialogs_.errors.size(), 1);
    EXPECT_EQ(form->log_table().table().path(), File("log.dbf"));
    EXPECT_EQ(form->log_table().RecNo(), 1);
    EXPECT_EQ(form->log_table().freeze_count(), 0);
  }
  EXPECT_EQ(FileNames(Folder()), (std::set<std::string>{"log.cpg", "log.dbf"}));
}

TEST_F(ExportUiTest, SaveAsTableReplacesAnExistingFileWithoutAsking) {
  auto form = MakeFormWithTable("log.dbf", 2);
  const std::string target = File("old.dbf");
  std::ofstream(target) << "not a table";
  AnswerSave(target, kDbf);
  Click(*form, "SaveGridButton");
  EXPECT_TRUE(dialogs_.errors.isEmpty());
  EXPECT_EQ(form->log_table().table().path(), target);
  EXPECT_EQ(form->log_table().table().RecordCount(), 2);
}

TEST_F(ExportUiTest, CopyPutsTheShownColumnsOnTheClipboard) {
  auto form = MakeForm();
  form->show();
  form->CreateLogTable(QString::fromStdString(File("log.dbf")));
  form->AppendLogRecord(ExportReading(1));
  form->AppendLogRecord(ExportReading(2, std::nullopt));
  form->log_table().SetCurrent(2);
  // The walk reads its own handle of the file: the grid stays shown and the log table stays on
  // its record until the text is on the clipboard.
  bool grid_shown_when_set = false;
  int64_t record_when_set = 0;
  QObject::connect(Clipboard(), &QClipboard::dataChanged, form.get(), [&] {
    grid_shown_when_set = Grid(*form)->isVisible();
    record_when_set = form->log_table().RecNo();
  });
  Click(*form, "CopyGridButton");

  const std::string note = "Здесь можно оставить пояснения";
  EXPECT_EQ(Clipboard()->text().toStdString(),
            std::string(kTitleLine) + "1\t5\t1\t2\tH⁺\t7.01\tpH\t25.0\t10:00:01\t01.02.24\t" +
                note + "\t\r\n" + "2\t5\t1\t2\tH⁺\t\tpH\t25.0\t10:00:02\t01.02.24\t" + note +
                "\t\r\n");
  EXPECT_TRUE(grid_shown_when_set);
  EXPECT_EQ(record_when_set, 2);
  EXPECT_TRUE(Grid(*form)->isVisible());
  EXPECT_EQ(form->log_table().RecNo(), 1);
  EXPECT_EQ(Grid(*form)->currentIndex().row(), 0);
  EXPECT_TRUE(dialogs_.errors.isEmpty());
}

TEST_F(ExportUiTest, ExportsFollowTheGridsLiveColumns) {
  auto form = MakeFormWithTable("log.dbf", 1);
  LogGrid* grid = Grid(*form);
  QHeaderView* header = grid->horizontalHeader();
  header->moveSection(header->visualIndex(12), 0);  // NOTE first
  grid->setColumnHidden(1, true);                   // NDEV hidden
  grid->setColumnWidth(3, 99);                      // CHAN wider

  const std::vector<ExportColumn> columns = GridExportColumns(*grid);
  ASSERT_EQ(columns.size(), 13u);
  EXPECT_EQ(columns[0].field, "NOTE");
  EXPECT_EQ(columns[0].title, "Пояснения (пользователя)");
  EXPECT_EQ(columns[0].width, 300);
  EXPECT_EQ(columns[2].field, "NDEV");
  EXPECT_FALSE(columns[2].shown);
  EXPECT_EQ(columns[4].field, "CHAN");
  EXPECT_EQ(columns[4].width, 99);
  EXPECT_FALSE(columns[9].shown);  // DEV_TIME, hidden in the normal view

  Click(*form, "CopyGridButton");
  EXPECT_THAT(Clipboard()->text().toStdString(),
              StartsWith("Пояснения (пользователя)\t№ п/п\t№ режима измерения\tКанал\t"));
}

TEST_F(ExportUiTest, ExtendedViewExportsAllThirteenColumnsAtTheirWidths) {
  auto form = MakeForm(/*extended_view=*/true);
  form->CreateLogTable(QString::fromStdString(File("log.dbf")));
  std::vector<int> widths;
  for (const ExportColumn& column : GridExportColumns(*Grid(*form))) {
    EXPECT_TRUE(column.shown) << column.field;
    widths.push_back(column.width);
  }
  // N is as wide as the grid shows it, widened for its five digits in the grid's font.
  ASSERT_EQ(widths.size(), 13u);
  EXPECT_GE(widths[0], 30);
  EXPECT_EQ(widths[0], Grid(*form)->columnWidth(0));
  EXPECT_THAT(std::vector<int>(widths.begin() + 1, widths.end()),
              ElementsAre(60, 75, 45, 80, 80, 80, 60, 55, 55, 55, 55, 300));
}

TEST_F(ExportUiTest, ClearAndCopyWithoutAnOpenTableDoNothing) {
  auto form = MakeForm();
  Click(*form, "ClearGridButton");
  Click(*form, "CopyGridButton");
  EXPECT_TRUE(dialogs_.errors.isEmpty());
  EXPECT_EQ(Clipboard()->text(), "keep");
  EXPECT_EQ(form->log_table().freeze_count(), 0);

  // Nothing was left held: the grid follows the next table at once.
  form->CreateLogTable(QString::fromStdString(File("log.dbf")));
  form->AppendLogRecord(ExportReading(1));
  EXPECT_EQ(GridRows(*form), 1);
}

TEST_F(ExportUiTest, ClearAndCopyOfANewEmptyTableChangeNothing) {
  auto form = MakeFormWithTable("log.dbf", 0);
  const std::string bytes = FileBytes(File("log.dbf"));
  Click(*form, "ClearGridButton");
  Click(*form, "CopyGridButton");
  EXPECT_TRUE(dialogs_.errors.isEmpty());
  EXPECT_EQ(Clipboard()->text(), "keep");
  EXPECT_EQ(FileBytes(File("log.dbf")), bytes);
  EXPECT_EQ(form->log_table().freeze_count(), 0);
}

TEST_F(ExportUiTest, ClearMarksEveryRecordDeletedAndNumberingRestarts) {
  auto form = MakeFormWithTable("log.dbf", 3);
  form->log_table().SetCurrent(2);
  int resets = 0;
  QObject::connect(Grid(*form)->model(), &QAbstractItemModel::modelReset, form.get(),
                   [&] { ++resets; });
  Click(*form, "ClearGridButton");

  EXPECT_TRUE(dialogs_.errors.isEmpty());
  EXPECT_EQ(resets, 1);  // one redraw for the whole walk
  EXPECT_EQ(GridRows(*form), 0);
  EXPECT_EQ(form->log_table().freeze_count(), 0);
  EXPECT_TRUE(form->log_table().table().sync_each_post());
  EXPECT_EQ(form->log_table().table().RecordCount(), 3);
  EXPECT_TRUE(form->log_table().ActiveRecordNumbers().empty());
  {
    DbfTable check;  // what reached the file
    check.Open(File("log.dbf"), OpenMode::kReadOnly);
    EXPECT_TRUE(check.ActiveRecordNumbers().empty());
  }

  Click(*form, "CopyGridButton");  // the stored count still counts the deleted records
  EXPECT_EQ(Clipboard()->text().toStdString(), kTitleLine);

  form->AppendLogRecord(ExportReading(4));
  EXPECT_EQ(GridRows(*form), 1);
  EXPECT_EQ(form->log_table().ReadRecordTexts(4)[0], "1");
}

// A table of other fields chosen with Open is refused untouched, with the trail on: a message
// names what it lacks, no journal is begun beside it, its bytes and time stay, and the window is
// left without a table, so that Copy, Save and Start have nothing of it to work on.
TEST_F(ExportUiTest, AForeignTableIsRefusedUntouchedAndNothingIsCopiedOrSavedFromIt) {
  std::ofstream(File("INI.ini"), std::ios::binary) << "[Audit]\r\nEnabled=1\r\n";
  const std::string path = File("foreign.dbf");
  DbfTable::Create(path, 3, 0,
                   {FieldDef{"N", FieldKind::kNumber, 5, 0}, {"NAME", FieldKind::kText, 20, {}}});
  {
    DbfTable table;
    table.Open(path, OpenMode::kExclusive);
    table.Append();
    table.SetField("N", int64_t{7});
    table.Post();
  }
  const auto long_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(9000);
  std::filesystem::last_write_time(path, long_ago);
  // As the file system keeps it (Windows in steps of 100 ns).
  const auto stored_time = std::filesystem::last_write_time(path);
  const std::string bytes = FileBytes(path);
  auto form = MainFormFixture::MakeForm({.shown = true});  // the trail is read when shown
  const QString caption = form->windowTitle();
  dialogs_.open_answers.push_back(QString::fromStdString(path));
  form->findChild<QAction*>(QStringLiteral("MIOpen"))->trigger();

  ASSERT_EQ(dialogs_.errors.size(), 1);
  EXPECT_EQ(dialogs_.errors[0].toStdString(),
            "Не удалось открыть таблицу \"" + path +
                "\": это не таблица показаний прибора, в ней нет полей NDEV, MODE, CHAN, UNIT, "
                "ION, VALUE, T, DEV_TIME, DEV_DATE, TIME, DATE, NOTE.");
  EXPECT_FALSE(form->log_table().IsOpen());
  EXPECT_EQ(form->windowTitle(), caption);
  EXPECT_EQ(GridRows(*form), 0);
  Click(*form, "CopyGridButton");
  EXPECT_EQ(Clipboard()->text(), "keep");
  Click(*form, "SaveGridButton");
  EXPECT_EQ(dialogs_.errors.size(), 1);
  EXPECT_TRUE(dialogs_.save_requests.empty());  // Save does nothing without a table

  EXPECT_EQ(FileBytes(path), bytes);
  EXPECT_EQ(std::filesystem::last_write_time(path), stored_time);
  EXPECT_EQ(FileNames(Folder()), (std::set<std::string>{"INI.ini", "foreign.dbf"}));
}

}  // namespace
}  // namespace ionlog

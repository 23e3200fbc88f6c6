// Runs ionlog-tool clipboard / export on tables made here and compares with the golden exports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dbf/dbf_table.h"
#include "log/export/export_records.h"
#include "log/table/log_schema.h"
#include "support/run_tool.h"

namespace ionlog {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

using Record = testing::ExportRecord;
const Record& kFirst = testing::kFirstExportRecord;
const Record& kSecond = testing::kSecondExportRecord;

using testing::ReadWholeFile;

std::string Golden(const std::string& name) { return testing::GoldenExport(name); }

using ToolResult = testing::ProgramRun;

// Each test gets a temporary folder of its own and puts its tables and exports there, so a test
// can check the folder's whole contents with Entries.
class ExportCommandsTest : public ::testing::Test {
 protected:
  std::string File(const std::string& name) const { return dir_ + "/" + name; }

  // Makes a table through the table layer itself and returns its path for the tool's command line.
  // A record's values follow the order of LogFieldDefs(), whatever `fields` holds.
  std::string MakeTable(const std::string& name, const std::vector<Record>& records,
                        const std::vector<FieldDef>& fields = LogFieldDefs()) {
    const std::string path = File(name);
    DbfTable::Create(path, 3, 0, fields);
    DbfTable table;
    table.Open(path, OpenMode::kExclusive);
    table.set_sync_each_post(false);
    // Values are set by field name, looked up here by their place in the record. A `fields` list
    // without NOTE therefore gives a table that lacks just that value, and the others still land
    // in their own fields.
    const std::vector<FieldDef> log_fields = LogFieldDefs();
    for (const Record& record : records) {
      table.Append();
      for (size_t i = 0; i < record.size(); ++i) {
        if (table.HasField(log_fields[i].name)) table.SetField(log_fields[i].name, record[i]);
      }
      table.Post();
    }
    // The tool runs as another program and opens the file itself, so the exclusive open ends
    // before the path is handed out.
    table.Close();
    return path;
  }

  ToolResult Run(const std::vector<std::string>& args) { return testing::RunTool(args); }

  // The names are sorted because a directory iterator gives them in no set order, and the tests
  // compare them with a fixed list.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Must stay above dir_, which is initialized from it: members are built in the order of their
  // declaration.
  TempDir folder_;
  std::string dir_ = folder_.path();
};

TEST_F(ExportCommandsTest, PrintsAndWritesTheGoldenExportsWithoutChangingTheTable) {
  const std::string table = MakeTable("log.dbf", {kFirst, kSecond});
  const std::string before = ReadWholeFile(table);
  const std::string out = File("out.xls");
  // The temporary stream closes at the end of this statement, so the older text is in the file
  // before the tool runs. The first export then has to replace a file, and the second replaces the
  // first one's workbook.
  std::ofstream(out) << "an older file";

  for (const bool extended : {false, true}) {
    SCOPED_TRACE(extended ? "extended" : "normal");
    const std::string view = extended ? "extended" : "normal";
    std::vector<std::string> clipboard = {"clipboard", table};
    std::vector<std::string> export_args = {"export", table, out};
    if (extended) {
      // The option goes before the table here and after both paths for export, so the test also
      // covers options in either place.
      clipboard.insert(clipboard.begin() + 1, "--extended");
      export_args.push_back("--extended");
    }
    const ToolResult printed = Run(clipboard);
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(printed.out, Golden("clipboard_" + view + ".txt"));

    const ToolResult written = Run(export_args);
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(ReadWholeFile(out), Golden("workbook_" + view + ".xls"));
  }
  EXPECT_EQ(ReadWholeFile(table), before);
  // The full list also shows that no helper file stays beside the workbook.
  EXPECT_THAT(Entries(), ElementsAre("log.dbf", "out.xls"));
}

// No records is a success for both commands: clipboard prints nothing, and export makes no file,
// not even an empty one.
TEST_F(ExportCommandsTest, TableWithoutRecordsGivesNothing) {
  const std::string table = MakeTable("empty.dbf", {});
  const ToolResult printed = Run({"clipboard", table});
  EXPECT_EQ(printed.status, 0);
  EXPECT_EQ(printed.out, "");

  const ToolResult written = Run({"export", table, File("out.xls")});
  EXPECT_EQ(written.status, 0);
  EXPECT_FALSE(fs::exists(File("out.xls")));
}

// A table of other fields is refused by both commands before anything is written (more in
// foreign_table_test.cpp).
TEST_F(ExportCommandsTest, FailuresReportTheLayersMessage) {
  std::vector<FieldDef> foreign = LogFieldDefs();
  foreign.pop_back();  // no NOTE
  const std::string other = MakeTable("foreign.dbf", {kFirst}, foreign);
  const std::string table = MakeTable("log.dbf", {kFirst});

  const ToolResult copied = Run({"clipboard", other});
  EXPECT_EQ(copied.status, 1);
  EXPECT_EQ(copied.out, "");
  // A refused table is named in front of the message. The missing file below has its path inside
  // the message and gets no such prefix.
  EXPECT_EQ(copied.err, other + ": Not a log table: the field NOTE is missing.\n");

  const ToolResult exported = Run({"export", other, File("foreign.xls")});
  EXPECT_EQ(exported.status, 1);
  EXPECT_EQ(exported.err, other + ": Not a log table: the field NOTE is missing.\n");

  const std::string missing = File("missing.dbf");
  const ToolResult not_found = Run({"clipboard", missing});
  EXPECT_EQ(not_found.status, 1);
  EXPECT_EQ(not_found.err, "Open: file not found: \"" + missing + "\".\n");

  // The table is a good one here, so the failure can only come from the output path, whose folder
  // does not exist.
  const std::string no_folder = File("no folder/out.xls");
  const ToolResult unwritable = Run({"export", table, no_folder});
  EXPECT_EQ(unwritable.status, 1);
  // The layer's message, then the system's reason; the table is not named for its output.
  EXPECT_EQ(unwritable.err, "Unable to open file \"" + no_folder + "\"\nno such folder\n");
  // Neither foreign.xls nor the missing folder was made by the failed runs.
  EXPECT_THAT(Entries(), ElementsAre("foreign.dbf", "log.dbf"));
}

TEST_F(ExportCommandsTest, XlsxExtensionChoosesTheExcelWorkbook) {
  const std::string table = MakeTable("log.dbf", {kFirst, kSecond});
  // The upper-case extension shows that the format is chosen without regard to case, while the
  // file keeps the name as it was given.
  const ToolResult written = Run({"export", table, File("out.XLSX"), "--extended"});
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(ReadWholeFile(File("out.XLSX")).substr(0, 4), "PK\x03\x04");  // a zip package

  const std::string empty = MakeTable("empty.dbf", {});
  const ToolResult nothing = Run({"export", empty, File("empty.xlsx")});
  EXPECT_EQ(nothing.status, 0);
  // The notice goes to standard error although the status is 0, and the list below shows that no
  // empty.xlsx was made.
  EXPECT_EQ(nothing.err, "The table holds no records: nothing written.\n");
  EXPECT_THAT(Entries(), ElementsAre("empty.dbf", "log.dbf", "out.XLSX"));
}

// CSV holds every column whatever the view, so both give the golden file.
TEST_F(ExportCommandsTest, CsvExtensionChoosesTheCsvFile) {
  const std::string table = MakeTable("log.dbf", {kFirst, kSecond});
  for (const char* view : {"", "--extended"}) {
    SCOPED_TRACE(view);
    std::vector<std::string> args = {"export", table, File("out.Csv")};
    // The empty string stands for the normal view and must not be passed on, since it would reach
    // the tool as an argument of its own.
    if (*view != '\0') args.push_back(view);
    const ToolResult written = Run(args);
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(ReadWholeFile(File("out.Csv")), Golden("log.csv"));
  }
  EXPECT_THAT(Entries(), ElementsAre("log.dbf", "out.Csv"));
}

// Covers too few paths, too many paths and unknown options. The named files are not made here:
// status 2, where a missing table gives 1, shows that the command line is refused before a table
// is opened.
TEST_F(ExportCommandsTest, WrongCommandLinesAreUsageErrors) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"clipboard"},
           {"clipboard", "a.dbf", "b.dbf"},
           {"clipboard", "a.dbf", "--wide"},
           {"export", "a.dbf"},
           {"export", "a.dbf", "b.xls", "c.xls"},
           {"export", "-x", "a.dbf", "b.xls"},
       }) {
    const ToolResult result = Run(args);
    EXPECT_EQ(result.status, 2) << args.size();
    // The reason on the first line, the usage on the second.
    EXPECT_THAT(result.err, ::testing::HasSubstr("\nusage: ionlog-tool " + args[0]));
  }
}

}  // namespace
}  // namespace ionlog

// The grid export module against golden files: clipboard text, SpreadsheetML workbook, the
// atomic workbook write and the save dialog's extension rule.
#include "log/export/grid_export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "log/export/export_records.h"
#include "log/table/log_schema.h"
#include "platform/error.h"
#include "support/run_tool.h"

namespace ionlog {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

using Record = testing::ExportRecord;
const Record& kFirst = testing::kFirstExportRecord;
const Record& kSecond = testing::kSecondExportRecord;

// Copies the first golden record and changes just N (index 0) and NOTE (index 12), so a test can
// tell its records apart by number and text while the other eleven values stay known.
Record Numbered(int n, std::string note) {
  Record record = kFirst;
  record[0] = std::to_string(n);
  record[12] = std::move(note);
  return record;
}

// Binary mode keeps the bytes as written, which matters because workbook lines end with CR and
// clipboard lines with CRLF. A file that cannot be opened reads as an empty string, without an
// error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before a caller reads or parses it.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Golden(const std::string& name) {
  // The check below keeps an empty golden file from matching an export that produced nothing. It
  // is non-fatal, so the caller still gets the text and goes on.
  const std::string text = testing::GoldenExport(name);
  EXPECT_FALSE(text.empty()) << name;
  return text;
}

// True when python3's XML parser (expat) reads the file without error.
bool IsWellFormedXml(const std::string& path) {
  // A parse error raises an exception in Python, which then exits with a nonzero status. The path
  // is an argument of its own, so it needs no quoting inside the script.
  const testing::ProgramRun run = testing::RunProgram(
      {"python3", "-c", "import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])", path});
  return run.status == 0;
}

// Texts of all Data elements of a workbook, in document order.
std::vector<std::string> DataCells(const std::string& xml) {
  static constexpr std::string_view kOpen = "<Data ss:Type=\"String\">";
  std::vector<std::string> cells;
  for (size_t at = xml.find(kOpen); at != std::string::npos; at = xml.find(kOpen, at)) {
    // Moves past the opening tag to the cell's text, which is cut at the next closing tag. The
    // texts come back still escaped, and an empty element gives an empty string, so cell indexes
    // stay aligned with the columns.
    at += kOpen.size();
    cells.push_back(xml.substr(at, xml.find("</Data>", at) - at));
  }
  return cells;
}

size_t Count(const std::string& text, std::string_view part) {
  size_t count = 0;
  // Steps on by one character rather than by the length of the part, so overlapping matches count
  // too: "aa" is found twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class GridExportTest : public ::testing::Test {
 protected:
  // A destructor's body runs before the members are destroyed, so the table is closed while its
  // folder object still exists.
  ~GridExportTest() override { table_.Close(); }

  std::string File(const std::string& name) const { return dir_ + "/" + name; }

  // Creates a table with the given fields and records and opens it as `table_`.
  void OpenTable(const std::vector<Record>& records,
                 std::vector<FieldDef> fields = LogFieldDefs()) {
    const std::string path = File("log.dbf");
    // A test may call this more than once, and each call uses the same log.dbf, so the table of
    // the previous call is closed before the file is created anew.
    table_.Close();
    DbfTable::Create(path, 3, 0, fields);
    table_.Open(path, OpenMode::kExclusive);
    table_.set_sync_each_post(false);
    // Record values are matched to names through the full log schema, not through `fields`. A
    // table that lacks a field thus still gets its other values under the right names, and the
    // value without a field is left out.
    const std::vector<FieldDef> log_fields = LogFieldDefs();
    for (const Record& record : records) {
      table_.Append();
      for (size_t i = 0; i < record.size(); ++i) {
        const std::string& name = log_fields[i].name;
        if (table_.HasField(name)) table_.SetField(name, record[i]);
      }
      table_.Post();
    }
    // Appending leaves a late record current; tests start from the first one unless they move on
    // their own.
    table_.First();
  }

  // Writes the workbook beside the table and checks it with the XML parser.
  void ExpectWellFormed(const std::string& xml) {
    const std::string path = File("check.xls");
    WriteFile(path, xml);
#if defined(_WIN32)
    // The parser is a Linux program, which a test under Windows cannot start; the texts checked
    // here are the golden files' bytes, which the Linux run parses.
#else
    EXPECT_TRUE(IsWellFormedXml(path));
#endif
  }

  TempDir folder_;
  // Initialized from folder_, so it must stay declared after it: members are initialized in
  // declaration order.
  std::string dir_ = folder_.path();
  DbfTable table_;
};

TEST_F(GridExportTest, ExportsMatchTheGoldenFilesAndLeaveTheFirstRecordCurrent) {
  struct Case {
    bool extended;
    const char* clipboard;
    const char* workbook;
  };
  for (const Case& c : {Case{false, "clipboard_normal.txt", "workbook_normal.xls"},
                        Case{true, "clipboard_extended.txt", "workbook_extended.xls"}}) {
    SCOPED_TRACE(c.workbook);
    OpenTable({kFirst, kSecond});
    const std::vector<ExportColumn> columns = DesignColumns(c.extended);

    // Each export starts from record 2, here and twice below. Starting from record 1 would let the
    // check of RecNo() pass even if the export never moved the table back.
    table_.GoTo(2);
    EXPECT_EQ(CopyGridText(columns, table_), Golden(c.clipboard));
    EXPECT_EQ(table_.RecNo(), 1);

    table_.GoTo(2);
    const std::string xml = GridToSpreadsheetXml(columns, table_);
    const std::string golden = Golden(c.workbook);
    EXPECT_EQ(golden.find('\n'), std::string::npos);  // lines end with CR alone
    EXPECT_EQ(xml, golden);
    EXPECT_EQ(table_.RecNo(), 1);
    EXPECT_FALSE(table_.Eof());
    ExpectWellFormed(xml);

    table_.GoTo(2);
    const std::string path = File(c.workbook);
    EXPECT_TRUE(WriteSpreadsheetXmlFile(path, columns, table_));
    EXPECT_EQ(ReadFile(path), golden);
    EXPECT_EQ(table_.RecNo(), 1);
  }
}

TEST_F(GridExportTest, LargeExportsReachTheirSinkInBoundedPiecesThatMakeTheWholeText) {
  // About 2.5 MB of workbook: three pieces, each no more than a piece and a record.
  std::vector<Record> records;
  // The angle brackets in every note need escaping in the workbook but not in the clipboard text,
  // so both paths are exercised on the same records.
  for (int n = 1; n <= 2500; ++n)
    records.push_back(Numbered(n, "note <" + std::to_string(n) + ">"));
  OpenTable(records);
  const std::vector<ExportColumn> columns = DesignColumns(true);
  // How far a piece may run over kTextChunkBytes: the export finishes the record it is in before
  // it hands the piece on, and 16 KiB is ample for one of these records.
  constexpr size_t kRecordBound = 16 * 1024;
  for (const bool workbook : {false, true}) {
    SCOPED_TRACE(workbook ? "workbook" : "clipboard text");
    std::vector<size_t> sizes;
    std::string joined;
    // Keeps the size of each piece for the bounds below and joins the pieces for comparison with
    // the text made in one go. The view is copied at once, so nothing depends on its lifetime
    // after the call.
    const TextSink sink = [&](std::string_view piece) {
      sizes.push_back(piece.size());
      joined.append(piece);
    };
    table_.GoTo(7);
    ASSERT_TRUE(workbook ? WriteSpreadsheetXml(columns, table_, sink)
                         : WriteCopyGridText(columns, table_, sink));
    EXPECT_EQ(joined,
              workbook ? GridToSpreadsheetXml(columns, table_) : *CopyGridText(columns, table_));
    EXPECT_EQ(table_.RecNo(), 1);
    ASSERT_GE(sizes.size(), workbook ? 3u : 1u);
    for (size_t i = 0; i < sizes.size(); ++i) {
      EXPECT_LE(sizes[i], kTextChunkBytes + kRecordBound) << i;
      // Every piece but the last must be full, which rules out a sink call for each small
      // fragment. The last one holds the remainder and may be shorter.
      if (i + 1 < sizes.size()) {
        EXPECT_GE(sizes[i], kTextChunkBytes) << i;
      }
    }
  }
  const std::string path = File("big.xls");
  ASSERT_TRUE(WriteSpreadsheetXmlFile(path, columns, table_));
  EXPECT_EQ(ReadFile(path), GridToSpreadsheetXml(columns, table_));
}

TEST_F(GridExportTest, ClearedTableGivesTitlesOnlyAndCountsDeletedRecordsInTheRowCount) {
  OpenTable(
      {Numbered(1, "a"), Numbered(2, "b"), Numbered(3, "c"), Numbered(4, "d"), Numbered(5, "e")});
  // The loop has no step of its own: it relies on Delete moving on to the next remaining record,
  // and on Eof() once none is left.
  for (table_.First(); !table_.Eof();) table_.Delete();
  const std::vector<ExportColumn> columns = DesignColumns(false);

  const std::string clipboard = Golden("clipboard_normal.txt");
  // Cuts the golden text after its first CRLF, which leaves the title line with its line end.
  EXPECT_EQ(CopyGridText(columns, table_), clipboard.substr(0, clipboard.find("\r\n") + 2));
  const std::string xml = GridToSpreadsheetXml(columns, table_);
  EXPECT_EQ(xml, Golden("workbook_cleared.xls"));
  ExpectWellFormed(xml);
}

TEST_F(GridExportTest, DeletedRecordsAreSkippedButCounted) {
  OpenTable({Numbered(1, "kept"), Numbered(2, "gone"), Numbered(3, "kept too")});
  table_.GoTo(2);
  table_.Delete();
  const std::vector<ExportColumn> columns = DesignColumns(false);

  const std::string text = *CopyGridText(columns, table_);
  // Three line ends: the title line and records 1 and 3. The check for "3" right after a line end
  // shows that record 3 kept its own number instead of being renumbered to 2.
  EXPECT_EQ(Count(text, "\r\n"), 3u);
  EXPECT_EQ(text.find("gone"), std::string::npos);
  EXPECT_NE(text.find("\r\n3\t"), std::string::npos);

  const std::string xml = GridToSpreadsheetXml(columns, table_);
  // The declared row count is the title row plus all three stored records, deleted or not, giving
  // 4, while just two data rows are written.
  EXPECT_NE(xml.find("ss:ExpandedColumnCount=\"11\" ss:ExpandedRowCount=\"4\""), std::string::npos);
  EXPECT_EQ(Count(xml, "<Row ss:AutoFitHeight=\"0\">"), 2u);
  EXPECT_EQ(xml.find("gone"), std::string::npos);
}

TEST_F(GridExportTest, NothingToExportWithoutATableOrWithoutStoredRecords) {
  const std::vector<ExportColumn> columns = DesignColumns(false);
  EXPECT_EQ(CopyGridText(columns, table_), std::nullopt);  // never opened
  EXPECT_EQ(GridToSpreadsheetXml(columns, table_), "");

  OpenTable({});
  EXPECT_EQ(CopyGridText(columns, table_), std::nullopt);
  EXPECT_EQ(GridToSpreadsheetXml(columns, table_), "");
  // The writer reports false instead of throwing, and it must decide this before creating the
  // target, since no file may appear.
  EXPECT_FALSE(WriteSpreadsheetXmlFile(File("empty.xls"), columns, table_));
  EXPECT_FALSE(fs::exists(File("empty.xls")));
}

TEST_F(GridExportTest, MissingFieldFailsTheCopyButOnlyDropsDataCellsFromTheWorkbook) {
  std::vector<FieldDef> foreign = LogFieldDefs();
  // NOTE is the last field of the schema, so dropping the last definition gives a table whose
  // remaining fields are still in schema order.
  foreign.pop_back();  // no NOTE
  OpenTable({kFirst, kSecond}, foreign);
  const std::vector<ExportColumn> columns = DesignColumns(false);

  table_.GoTo(2);
  try {
    CopyGridText(columns, table_);
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "Field not found: \"NOTE\"");
  }
  // The table had been moved to record 2, so even the failed copy puts the first record back as
  // current.
  EXPECT_EQ(table_.RecNo(), 1);

  const std::string xml = GridToSpreadsheetXml(columns, table_);
  EXPECT_NE(xml.find("ss:ExpandedColumnCount=\"11\" ss:ExpandedRowCount=\"3\""), std::string::npos);
  EXPECT_EQ(Count(xml, "<Column "), 11u);
  const std::vector<std::string> cells = DataCells(xml);
  // Eleven titles, then ten cells for each of the two records: the missing field's column keeps
  // its title but has no data cells.
  ASSERT_EQ(cells.size(), 11u + 10u + 10u);
  EXPECT_EQ(cells[10], "Пояснения (пользователя)");
  // The first data row starts at index 11, after the titles, and its ten cells end at index 20.
  // With NOTE present, that row would run on to index 21.
  EXPECT_EQ(cells[11 + 9], "28.02.09");  // DATE closes the first data row
  ExpectWellFormed(xml);
}

TEST_F(GridExportTest, WorkbookReplacesWhatXmlCannotCarryAndStaysWellFormed) {
  struct Case {
    std::string note;
    std::string cell;
  };
  // Broken sequences get one replacement per byte (three for the surrogate), except a character
  // cut short, whose bytes get one together. U+FFFF is valid UTF-8 but not allowed in XML 1.0, so
  // it is replaced once as a whole; 0x7F is allowed and stays.
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  const std::vector<Case> cases = {
      {"tab\tand > kept", "tab\tand &gt; kept"},
      {"x\x01y\x1Fz\x7F", "x" + r + "y" + r + "z\x7F"},
      {"lone \xC3 lead", "lone " + r + " lead"},
      {"\xFF\xFE bytes", r + r + " bytes"},
      {"overlong \xC0\x80", "overlong " + r + r},
      {"surrogate \xED\xA0\x80", "surrogate " + r + r + r},
      {"not a char \xEF\xBF\xBF", "not a char " + r},
      {"cut short \xE2\x82", "cut short " + r},
      {"valid Ω 😀 ²⁺", "valid Ω 😀 ²⁺"},
  };
  std::vector<Record> records;
  for (size_t i = 0; i < cases.size(); ++i)
    records.push_back(Numbered(static_cast<int>(i) + 1, cases[i].note));
  OpenTable(records);
  const std::vector<ExportColumn> columns = DesignColumns(false);

  const std::string xml = GridToSpreadsheetXml(columns, table_);
  const std::vector<std::string> cells = DataCells(xml);
  ASSERT_EQ(cells.size(), 11 * (cases.size() + 1));
  for (size_t i = 0; i < cases.size(); ++i) {
    // NOTE is the last of eleven columns and the title row takes the first eleven cells, so case 0
    // is at 11 * 1 + 10 = 21 and case 1 at 32.
    EXPECT_EQ(cells[11 * (i + 1) + 10], cases[i].cell) << "case " << i;
  }
  ExpectWellFormed(xml);

  // The clipboard gets the texts exactly as stored.
  EXPECT_NE(CopyGridText(columns, table_)->find("\tx\x01y\x1Fz\x7F\t\r\n"), std::string::npos);
}

// Guards the guard: if the parser accepted anything, the well-formedness checks of the other tests
// would prove nothing.
TEST_F(GridExportTest, TheXmlCheckRejectsARawControlCharacter) {
  std::string xml = Golden("workbook_normal.xls");
  // Overwrites the "a" of the second record's note with byte 0x01. Should the golden file lose
  // that note, find() gives npos and replace() throws, so the test cannot pass on an unchanged
  // file.
  xml.replace(xml.find("a &lt; b"), 1, "\x01");
  const std::string path = File("broken.xls");
  WriteFile(path, xml);
  EXPECT_FALSE(IsWellFormedXml(path));
}

// Only the last dot after the last slash starts an extension: "report.old.txt" keeps ".old", and
// the dot in "lab.2009" is never touched. A path ending in a slash has an empty file name, so the
// extension is simply appended.
TEST(ForceExtensionTest, ReplacesOrAppendsTheExtensionOfTheFileNameOnly) {
  struct Case {
    const char* path;
    const char* ext;
    const char* expected;
  };
  for (const Case& c : {
           Case{"/home/lab/report.txt", ".dbf", "/home/lab/report.dbf"},
           Case{"/home/lab/report.txt", ".xls", "/home/lab/report.xls"},
           Case{"/home/lab/report", ".xls", "/home/lab/report.xls"},
           Case{"/home/lab/report.xls", ".xls", "/home/lab/report.xls"},
           Case{"/home/lab.2009/report", ".dbf", "/home/lab.2009/report.dbf"},
           Case{"/home/lab.2009/report.old.txt", ".dbf", "/home/lab.2009/report.old.dbf"},
           Case{"report.", ".xls", "report.xls"},
           Case{"data.v2/", ".xls", "data.v2/.xls"},
           Case{"relative", ".dbf", "relative.dbf"},
       }) {
    EXPECT_EQ(ForceExtension(c.path, c.ext), c.expected) << c.path;
  }
}

TEST_F(GridExportTest, WorkbookFileReplacesTheTargetAndKeepsItsPermissions) {
  const std::string path = File("report.xls");
  WriteFile(path, "old content that is longer than the new one");
#if !defined(_WIN32)  // Windows files have no permission bits
  // A new file under the common umask of 022 would get 0644, so 0640 shows that the mode was
  // carried over from the old file.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
#endif
  WriteWorkbookFile(path, "new\r");
  // The old content was longer, so a write over it without truncation would leave its tail behind.
  EXPECT_EQ(ReadFile(path), "new\r");
#if !defined(_WIN32)
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
#endif
  // No table is opened in this test, so the target is the one entry the folder may hold; a second
  // would be a leftover temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(GridExportTest, FailedWorkbookFileLeavesNoTemporaryFileAndTheTargetIntact) {
  const std::string missing = File("no such folder/report.xls");
  try {
    WriteWorkbookFile(missing, "text");
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    // The message must name the target the user chose, not the temporary file used on the way.
    EXPECT_EQ(error.what(), "Unable to open file \"" + missing + "\"");
  }

  const std::string folder_target = File("report.xls");
  // A folder that is not empty stands where the file should go, so the failure comes from the
  // target itself while its parent folder is writable.
  fs::create_directory(folder_target);
  WriteFile(folder_target + "/inside", "kept");
  try {
    WriteWorkbookFile(folder_target, "text");
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.what(), "Unable to open file \"" + folder_target + "\"");
  }
  EXPECT_EQ(ReadFile(folder_target + "/inside"), "kept");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_THAT(names, ElementsAre("report.xls"));
}

// A full disk is played by a file size limit (RLIMIT_FSIZE), which Windows does not have.
#if !defined(_WIN32)
TEST_F(GridExportTest, WriteFailureLeavesTheOldFileInPlace) {
  OpenTable({kFirst, kSecond});  // a workbook of some kilobytes
  const std::string path = File("report.xls");
  const std::vector<std::function<void()>> writers = {
      [&] { WriteWorkbookFile(path, std::string(1000, 'x')); },
      [&] { WriteSpreadsheetXmlFile(path, DesignColumns(false), table_); },
  };
  for (size_t i = 0; i < writers.size(); ++i) {
    SCOPED_TRACE(i);
    // Restores the old content for each writer, so the second one does not depend on what the
    // first left.
    WriteFile(path, "old");
    // A file size limit makes the write fail as a full disk would; in a child, so that nothing
    // else of the test run is limited.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // By default this signal kills the process that exceeds the limit. Ignored, it lets the
      // write fail with an error code, which the writer can turn into an exception.
      signal(SIGXFSZ, SIG_IGN);
      const struct rlimit limit = {100, 100};
      setrlimit(RLIMIT_FSIZE, &limit);
      try {
        writers[i]();
      } catch (const Error& error) {
        // _exit ends the child without running destructors or exit handlers, which would otherwise
        // clean up the parent's folder. Status 0 means the expected message, 2 another message and
        // 1 that no error was thrown.
        _exit(std::string(error.what()) == "Error while writing occurred. (Disk full?)" ? 0 : 2);
      }
      _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The exit status has a meaning only after a normal exit, so a child killed by a signal must
    // stop the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(path), "old");
    // The table and its workbook: no temporary file is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
  }
}
#endif

}  // namespace
}  // namespace ionlog

/*
 * Runs the info, dump, clipboard and copy commands on small log tables and compares their output,
 * and for copy the bytes of the new file, with exact expectations. The fixture's table has three
 * records of which the second is deleted, so a command that skips deleted records shows N 1 and 3.
 * Tests that only read compare the source's bytes before and after the run. The last test provokes
 * failures and checks their status and wording.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbf/dbf_table.h"
#include "dbf/dbf_test_util.h"
#include "support/run_tool.h"

namespace ionlog {
namespace {

using testing::FixedToday;
using testing::LogSchema;
using testing::ProgramRun;
using testing::ReadFile;
using testing::RunTool;
using testing::TempDir;
using testing::WriteFile;

using ToolRun = ProgramRun;

class TableCommandsTest : public ::testing::Test {
 protected:
  ToolRun Run(const std::vector<std::string>& args) { return RunTool(args); }

  // A log table of three records, the second deleted.
  std::string MakeLogTable() {
    const std::string path = dir_.File("DATA 1.DBF");
    DbfTable::Create(path, 3, 0, LogSchema());
    DbfTable table;
    table.Open(path, OpenMode::kExclusive);
    // The third unit is not ASCII and neither is the note, so the outputs below also show that
    // such text comes through unharmed.
    const char* units[] = {"pH", "mV", "мг/л"};
    for (int i = 1; i <= 3; ++i) {
      table.Append();
      table.SetField("N", int64_t{i});
      // The field that the JSON output calls factory_number.
      table.SetField("NDEV", int64_t{4021});
      table.SetField("UNIT", std::string(units[i - 1]));
      table.SetField("NOTE", std::string("Здесь можно оставить пояснения"));
      table.Post();
    }
    // Records are numbered from 1, so this is the mV record. Deletion leaves it in the file, which
    // is why info still counts three records.
    table.GoTo(2);
    table.Delete();
    table.Close();
    return path;
  }

  TempDir dir_;
  // Fixes the date before a test body writes its first table, so the header date that info prints
  // is 2009-03-05 on whatever day the test runs.
  FixedToday today_{{2009, 3, 5}};
};

TEST_F(TableCommandsTest, InfoListsHeaderAndFields) {
  const std::string path = MakeLogTable();
  const std::string bytes = ReadFile(path);
  const ToolRun run = Run({"info", path});
  EXPECT_EQ(run.status, 0) << run.err;
  // The lengths follow from the fields. The header has 32 bytes, 32 for each of the 13 fields and
  // 1 terminator: 32 + 416 + 1 = 449. A record has a deletion flag and the field widths: 1 + 4 * 5
  // + 4 * 25 + 4 * 8 + 255 = 408.
  EXPECT_EQ(run.out,
            "version byte: 0x03\nlevel: 3\nlanguage byte: 0x00\nheader date: 2009-03-05\n"
            "record count: 3\nheader length: 449\nrecord length: 408\n"
            "field: N N 5 0\nfield: NDEV N 5 0\nfield: MODE N 5 0\nfield: CHAN N 5 0\n"
            "field: UNIT C 25 0\nfield: ION C 25 0\nfield: VALUE C 25 0\nfield: T C 25 0\n"
            "field: DEV_TIME C 8 0\nfield: DEV_DATE C 8 0\nfield: TIME C 8 0\n"
            "field: DATE C 8 0\nfield: NOTE C 255 0\n");
  EXPECT_EQ(ReadFile(path), bytes);
}

TEST_F(TableCommandsTest, DumpShowsActiveRecordsAsRead) {
  const std::string path = MakeLogTable();
  const std::string bytes = ReadFile(path);
  const ToolRun run = Run({"dump", path});
  EXPECT_EQ(run.status, 0) << run.err;
  // MODE and CHAN were not set and come out as empty cells, not as 0. The tabs are kept for each
  // empty field, so the columns stay in line.
  EXPECT_EQ(run.out,
            "N\tNDEV\tMODE\tCHAN\tUNIT\tION\tVALUE\tT\tDEV_TIME\tDEV_DATE\tTIME\tDATE\tNOTE\n"
            "1\t4021\t\t\tpH\t\t\t\t\t\t\t\tЗдесь можно оставить пояснения\n"
            "3\t4021\t\t\tмг/л\t\t\t\t\t\t\t\tЗдесь можно оставить пояснения\n");
  EXPECT_EQ(ReadFile(path), bytes);  // not even the header date changes
}

// A note's own line break, tab or backslash would split a dump's record or its cells: they are
// written as escapes. JSON Lines escape them as JSON does, and the clipboard text, which a
// spreadsheet reads, keeps them as they are.
TEST_F(TableCommandsTest, DumpWritesEachRecordOnOneLine) {
  const std::string path = dir_.File("notes.dbf");
  DbfTable::Create(path, 3, 0, LogSchema());
  // Holds a real CR LF, a tab, a single backslash and, at the end, a backslash followed by the
  // letter n. The last must stay distinct from a real line break once escapes are written.
  const std::string note = "line 1\r\nline 2\ttab \\ back\\n";
  {
    DbfTable table;
    table.Open(path, OpenMode::kExclusive);
    table.Append();
    table.SetField("N", int64_t{1});
    table.SetField("NOTE", note);
    table.Post();
  }
  const ToolRun dump = Run({"dump", path});
  EXPECT_EQ(dump.status, 0) << dump.err;
  // The dump writes the line break as \r\n in plain characters and doubles each backslash, so the
  // ending becomes two backslashes and an n.
  EXPECT_EQ(dump.out,
            "N\tNDEV\tMODE\tCHAN\tUNIT\tION\tVALUE\tT\tDEV_TIME\tDEV_DATE\tTIME\tDATE\tNOTE\n"
            "1\t\t\t\t\t\t\t\t\t\t\t\tline 1\\r\\nline 2\\ttab \\\\ back\\\\n\n");

  const ToolRun json = Run({"dump", "--json", path});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find(R"("note":"line 1\r\nline 2\ttab \\ back\\n"})"), std::string::npos)
      << json.out;

  const ToolRun clipboard = Run({"clipboard", path});
  EXPECT_EQ(clipboard.status, 0) << clipboard.err;
  // The note stands there raw between two tabs, and the line ends with CR LF.
  EXPECT_NE(clipboard.out.find("\t" + note + "\t\r\n"), std::string::npos) << clipboard.out;
}

// The same records as JSON Lines; empty numeric fields and unreadable clocks are null.
TEST_F(TableCommandsTest, DumpJsonGivesOneObjectPerActiveRecord) {
  const std::string path = MakeLogTable();
  const ToolRun run = Run({"dump", "--json", path});
  EXPECT_EQ(run.status, 0) << run.err;
  std::string expected;
  // The start of each object, where the two active records differ in n and unit; what follows is
  // the same for both and is added in the loop.
  for (const char* record : {"\"n\":1,\"factory_number\":4021,\"mode\":null,\"channel\":null,"
                             "\"ion\":\"\",\"unit\":\"pH\"",
                             "\"n\":3,\"factory_number\":4021,\"mode\":null,\"channel\":null,"
                             "\"ion\":\"\",\"unit\":\"мг/л\""}) {
    expected += std::string("{") + record +
                ",\"value\":null,\"value_text\":\"\",\"temperature\":null,"
                "\"temperature_text\":\"\",\"time\":null,\"meter_time\":null,"
                "\"note\":\"Здесь можно оставить пояснения\"}\n";
  }
  // Comparing the whole output also fixes the order of keys and records and rules out a line for
  // the deleted record.
  EXPECT_EQ(run.out, expected);
}

TEST_F(TableCommandsTest, CopyWritesTheActiveRecords) {
  const std::string path = MakeLogTable();
  const std::string target = dir_.File("copy.dbf");
  const ToolRun run = Run({"copy", path, target});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string copy = ReadFile(target);
  const std::string source = ReadFile(path);
  // 449 bytes of header, two records of 408 and one end-of-file byte make 1266. The check is fatal
  // because the offsets below rely on it.
  ASSERT_EQ(copy.size(), 450u + 2 * 408);
  EXPECT_EQ(copy.substr(449, 408), source.substr(449, 408));
  // The second record of the copy is the third of the source: the deleted one at 449 + 408 is
  // passed over.
  EXPECT_EQ(copy.substr(449 + 408, 408), source.substr(449 + 2 * 408, 408));
  // The copy comes with a file of the same base name that states the encoding of its texts.
  EXPECT_EQ(ReadFile(dir_.File("copy.cpg")), "UTF-8");
}

TEST_F(TableCommandsTest, FailuresAndUsageErrors) {
  const std::string path = MakeLogTable();
  const std::string damaged = dir_.File("damaged.dbf");
  // The first byte, 0x03 in a good table, becomes zero and the rest stays, so the version byte
  // alone must lead to the refusal.
  WriteFile(damaged, std::string(1, '\0') + ReadFile(path).substr(1));
  const std::string missing = dir_.File("missing.dbf");
  // The folders in this path are not created, so the target cannot be opened for want of a folder.
  const std::string unopenable = dir_.File("no/folder/copy.dbf");
  // A table another program is writing: it holds the table's lock (on Windows a lock violation).
  const std::string held = dir_.File("held.dbf");
  DbfTable::Create(held, 3, 0, LogSchema());
  // Stays open until the end of the test, since its lock has to be in force while the loop runs
  // the copy onto this file.
  DbfTable holder;
  holder.Open(held, OpenMode::kExclusive);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // Status 1 goes with a file that cannot be used, 2 with a wrong command line. Copying a table
  // onto itself gives another reason than the held table, because there the tool has the file open
  // itself, as the source.
  const Case cases[] = {
      {{"info", missing}, 1, "Open: file not found: \"" + missing + "\".\n"},
      {{"dump", damaged}, 1, damaged + ": Invalid DBF file.\n"},
      // The layer's message, then the system's reason.
      {{"copy", path, unopenable},
       1,
       "Unable to open file \"" + unopenable + "\"\nno such folder\n"},
      {{"copy", path, held},
       1,
       "Unable to open file \"" + held + "\"\nthe file is in use by another program\n"},
      {{"copy", path, path},
       1,
       "Unable to open file \"" + path + "\"\nthe file is open already in this program\n"},
      {{"info"}, 2, "TABLE is missing\nusage: ionlog-tool info TABLE\n"},
      {{"dump", path, path},
       2,
       "unexpected argument " + path + "\nusage: ionlog-tool dump TABLE [--json]\n"},
      {{"copy", path}, 2, "TARGET is missing\nusage: ionlog-tool copy [--audit] SOURCE TARGET\n"},
  };
  const std::string bytes = ReadFile(path);
  for (const Case& c : cases) {
    // Adds the arguments to each failure message within this round.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  // The source must survive the failed copies, above all the one that names it as its own target.
  EXPECT_EQ(ReadFile(path), bytes);
}

}  // namespace
}  // namespace ionlog

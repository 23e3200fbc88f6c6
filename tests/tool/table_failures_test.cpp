// Tables the tool cannot take, the same way in every command: a table of other fields is refused
// untouched by the commands that read a log table, and a table that cannot be read is named in
// the message.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "dbf/dbf_table.h"
#include "dbf/dbf_test_util.h"
#include "support/files.h"
#include "support/run_tool.h"

namespace ionlog {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::ProgramRun;
using testing::ReadFile;
using testing::RunTool;
using testing::WriteFile;

class TableFailuresTest : public ::testing::Test {
 protected:
  std::string File(const std::string& name) const { return dir_.File(name); }

  std::set<std::string> Entries() const { return FileNames(dir_.path()); }

  TempDir dir_;
};

// Someone else's table: a number and a name per record.
TEST_F(TableFailuresTest, LogCommandsRefuseATableOfOtherFieldsAndLeaveItAsItWas) {
  const std::string table = File("people.dbf");
  DbfTable::Create(table, 3, 0,
                   {{"N", FieldKind::kNumber, 5, {}}, {"NAME", FieldKind::kText, 20, {}}});
  {
    DbfTable writer;
    writer.Open(table, OpenMode::kExclusive);
    writer.Append();
    writer.SetField("N", int64_t{1});
    writer.SetField("NAME", std::string("Иванов\tИ.\\И."));
    writer.Post();
  }
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(table, long_ago);
  // As the file system keeps it (Windows in steps of 100 ns).
  const auto stored_time = fs::last_write_time(table);
  const std::string bytes = ReadFile(table);

  const std::vector<std::vector<std::string>> log_commands = {
      {"clipboard", table},
      {"export", table, File("out.xls")},
      {"export", table, File("out.xlsx")},
      {"export", table, File("out.csv")},
      {"stats", table},
      {"stats", table, "--tail", "5"},
      {"dump", "--json", table},
      {"collect", "--port", "SIM", "--virtual-time", "--count", "1", table},
      {"collect", "--audit", "--port", "SIM", "--virtual-time", "--count", "1", table},
  };
  for (const std::vector<std::string>& args : log_commands) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const ProgramRun run = RunTool(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, table +
                           ": Not a log table: the fields NDEV, MODE, CHAN, UNIT, ION, VALUE, T, "
                           "DEV_TIME, DEV_DATE, TIME, DATE, NOTE are missing.\n");
    EXPECT_EQ(ReadFile(table), bytes);
    EXPECT_EQ(fs::last_write_time(table), stored_time);
    EXPECT_THAT(Entries(), ElementsAre("people.dbf"));  // no journal, code page file or output
  }

  // The commands for any table read it by its own fields, and change nothing either.
  const ProgramRun dump = RunTool({"dump", table});
  EXPECT_EQ(dump.status, 0) << dump.err;
  EXPECT_EQ(dump.out, "N\tNAME\n1\tИванов\\tИ.\\\\И.\n");
  EXPECT_EQ(RunTool({"info", table}).status, 0);
  const ProgramRun copy = RunTool({"copy", table, File("copy.dbf")});
  EXPECT_EQ(copy.status, 0) << copy.err;
  EXPECT_EQ(ReadFile(table), bytes);
  EXPECT_EQ(fs::last_write_time(table), stored_time);
}

// Every command that reads a table names it when it cannot be read, whatever the layer's
// message; messages that name the file already keep their words.
TEST_F(TableFailuresTest, ATableThatCannotBeReadIsNamedByEveryCommand) {
  const std::string damaged = File("damaged.dbf");
  WriteFile(damaged, std::string(1, '\0') + std::string(449, ' '));
  // A header whose terminator stands where the first field would.
  const std::string no_fields = File("no fields.dbf");
  std::string header(32, '\0');
  header[0] = 0x03;
  header[8] = 33;  // header length
  header[10] = 1;  // record length
  WriteFile(no_fields, header + "\x0D\x1A");
  const std::string missing = File("missing.dbf");

  const std::vector<std::vector<std::string>> commands = {
      {"info", "TABLE"},
      {"dump", "TABLE"},
      {"dump", "--json", "TABLE"},
      {"copy", "TABLE", File("copy.dbf")},
      {"clipboard", "TABLE"},
      {"export", "TABLE", File("out.xlsx")},
      {"stats", "TABLE"},
      {"collect", "--port", "SIM", "--virtual-time", "--count", "1", "TABLE"},
  };
  const struct {
    std::string table, err;
  } tables[] = {
      {damaged, damaged + ": Invalid DBF file.\n"},
      {no_fields, no_fields + ": Invalid field count: 0 (must be between 1 and 4095).\n"},
      {missing, "Open: file not found: \"" + missing + "\".\n"},
  };
  for (const auto& t : tables) {
    for (std::vector<std::string> args : commands) {
      std::replace(args.begin(), args.end(), std::string("TABLE"), t.table);
      // collect makes a table that is missing; it is the one command that writes TABLE.
      if (args[0] == "collect" && t.table == missing) continue;
      SCOPED_TRACE(::testing::PrintToString(args));
      const ProgramRun run = RunTool(args);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, t.err);
    }
  }
  EXPECT_THAT(Entries(), ElementsAre("damaged.dbf", "no fields.dbf"));
}

}  // namespace
}  // namespace ionlog

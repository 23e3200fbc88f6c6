// The long commands show their progress on standard error only when a person watches it there:
// with stderr on a terminal (a pseudo-terminal here) they print "COMMAND: N%" lines rewritten
// after a CR and wipe the line at the end; into a file or a pipe they print nothing more.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "dbf/dbf_table.h"
#include "log/table/log_schema.h"
#include "platform/progress.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace ionlog {
namespace {

namespace fs = std::filesystem;

// Several progress steps of records.
constexpr int64_t kRecords = 3 * kProgressStepRecords + 10;

// Runs the command with standard error on a pseudo-terminal and standard output into a file
// (not a terminal), and prints what the terminal received.
constexpr char kOnTerminal[] = R"(
import os, pty, subprocess, sys
master, slave = pty.openpty()
with open(os.devnull, "wb") as out:
    subprocess.run(sys.argv[1:], stdout=out, stderr=slave)
os.close(slave)
data = b""
while True:
    try:
        chunk = os.read(master, 65536)
    except OSError:
        break
    if not chunk:
        break
    data += chunk
sys.stdout.buffer.write(data)
)";

struct Command {
  const char* name;
  std::vector<std::string> args;  // after the table's path
};

class TerminalProgressTest : public ::testing::Test {
 protected:
  TerminalProgressTest() {
    DbfTable::Create(table_, 3, 0, LogFieldDefs());
    DbfTable table;
    table.Open(table_, OpenMode::kExclusive);
    table.set_sync_each_post(false);
    for (int64_t n = 1; n <= kRecords; ++n) {
      table.Append();
      table.SetField(kFieldN, n);
      table.SetField(kFieldValue, std::string("7.01"));
      table.Post();
    }
    table.Close();
  }

  std::vector<Command> Commands() const {
    return {{"export", {"export", table_, folder_.File("out.xls")}},
            {"export", {"export", table_, folder_.File("out.xlsx")}},
            {"export", {"export", table_, folder_.File("out.csv")}},
            {"copy", {"copy", table_, folder_.File("copy.dbf")}},
            {"dump", {"dump", table_}},
            {"dump", {"dump", table_, "--json"}},
            {"clipboard", {"clipboard", table_}}};
  }

  TempDir folder_;
  std::string table_ = folder_.File("log.dbf");
};

TEST_F(TerminalProgressTest, NothingExtraGoesIntoAFile) {
  for (const Command& command : Commands()) {
    SCOPED_TRACE(command.args[0] + " " + command.args.back());
    const testing::ProgramRun run = testing::RunTool(command.args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
  }
}

#ifndef _WIN32
TEST_F(TerminalProgressTest, ATerminalSeesRisingPercentagesAndAWipedLine) {
  for (const Command& command : Commands()) {
    SCOPED_TRACE(command.args[0] + " " + command.args.back());
    std::vector<std::string> argv{"python3", "-c", kOnTerminal, IONLOG_TOOL_PATH};
    argv.insert(argv.end(), command.args.begin(), command.args.end());
    const std::string seen = testing::RunProgram(argv).out;

    const std::string prefix = std::string(command.name) + ": ";
    const std::regex step("\r" + prefix + "([0-9]+)%");
    std::vector<int> percents;
    for (auto it = std::sregex_iterator(seen.begin(), seen.end(), step);
         it != std::sregex_iterator(); ++it) {
      percents.push_back(std::stoi((*it)[1]));
    }
    ASSERT_GE(percents.size(), 2u) << seen;
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_LT(percents.back(), 100);
    // The end wipes the line with blanks and leaves the cursor at its start.
    EXPECT_TRUE(seen.ends_with("\r" + std::string(prefix.size() + 4, ' ') + "\r")) << seen;
  }
}
#endif

}  // namespace
}  // namespace ionlog

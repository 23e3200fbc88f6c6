// ionlog-tool --help, help COMMAND and --version.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/run_tool.h"

namespace {

using ionlog::testing::ProgramRun;
using ionlog::testing::RunTool;

const char* const kCommands[] = {"request", "decode", "info",    "dump",  "copy",   "clipboard",
                                 "export",  "stats",  "collect", "meter", "mirror", "audit"};

TEST(ToolHelp, EveryWayOfAskingPrintsTheCommandListToStdout) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"help"}}) {
    const ProgramRun run = RunTool(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("Usage: ionlog-tool COMMAND [ARGS]\n", 0), 0u) << run.out;
    for (const char* command : kCommands) {
      EXPECT_NE(run.out.find(std::string("\n  ") + command + " "), std::string::npos) << command;
    }
    EXPECT_NE(run.out.find("\n  --version "), std::string::npos);
  }
}

TEST(ToolHelp, HelpOfACommandPrintsItsUsageAndDescription) {
  for (const char* command : kCommands) {
    const ProgramRun run = RunTool({"help", command});
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind(std::string("Usage: ionlog-tool ") + command + " ", 0), 0u) << run.out;
    // A usage line and at least one line of description.
    EXPECT_GE(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;
  }
  EXPECT_NE(RunTool({"help", "meter"}).out.find("\n  or:  ionlog-tool meter set "),
            std::string::npos);
}

TEST(ToolHelp, HelpOfAnUnknownCommandIsAUsageError) {
  const struct {
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {{"help", "nosuch"}, "unknown command nosuch"},
      {{"help", "info", "dump"}, "unexpected argument dump"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = RunTool(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.reason + "\nusage: ionlog-tool help [COMMAND]\n");
  }
}

// Every command says why a command line is wrong, on the first line of stderr, before its usage
// line: a value out of range names the option, the value and the range.
TEST(ToolHelp, AWrongCommandLineIsExplainedBeforeTheUsage) {
  const struct {
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {{"request"}, "CMD is missing"},
      {{"request", "6"}, "CMD: 6 is not between 1 and 5"},
      {{"request", "1", "256"}, "PARAM: 256 is not between 0 and 255"},
      {{"request", "1", "2", "3"}, "unexpected argument 3"},
      {{"decode"}, "HEX is missing"},
      {{"decode", "40", "4G"}, "HEX: 4G is not hex digits"},
      {{"decode", "40 0"}, "HEX: an odd number of hex digits"},
      {{"info"}, "TABLE is missing"},
      {{"dump", "a.dbf", "b.dbf"}, "unexpected argument b.dbf"},
      {{"dump", "a.dbf", "--all"}, "unknown option --all"},
      {{"copy", "a.dbf"}, "TARGET is missing"},
      {{"clipboard", "a.dbf", "--wide"}, "unknown option --wide"},
      {{"export", "a.dbf"}, "OUT is missing"},
      {{"export", "a.dbf", "b.xls", "c.xls"}, "unexpected argument c.xls"},
      {{"stats", "t.dbf", "--from", "x"}, "--from: x is not a whole number"},
      {{"stats", "t.dbf", "--to"}, "--to: the value is missing"},
      {{"stats", "t.dbf", "--from", "5", "--to", "4"}, "--from: 5 is greater than --to 4"},
      {{"stats", "t.dbf", "--first", "0"}, "--first: 0 is not between 1 and 9223372036854775807"},
      {{"stats", "t.dbf", "--from", "1", "--last", "4"},
       "--from/--to and --first/--last cannot be given together"},
      {{"stats", "t.dbf", "--last", "3", "--last", "4"}, "--last is given twice"},
      {{"collect", "--interval", "2", "t.dbf"}, "--interval: 2 is not between 3 and 3600"},
      {{"collect", "--count", "0", "t.dbf"}, "--count: 0 is not between 1 and 9223372036854775807"},
      {{"collect", "--port", "SIM"}, "TABLE is missing"},
      {{"collect", "--virtual-time", "t.dbf"}, "--virtual-time: only with --port SIM"},
      {{"collect", "--fast", "t.dbf"}, "unknown option --fast"},
      {{"meter"}, "info or set is missing"},
      {{"meter", "status"}, "unknown meter command status"},
      {{"meter", "set", "--port", "SIM", "--unit", "99"}, "--unit: 99 is not between 0 and 16"},
      {{"meter", "set", "--port", "SIM", "--mode", "-1"}, "--mode: -1 is not between 0 and 43"},
      {{"meter", "set", "--port", "SIM", "--channel", "x"}, "--channel: x is not a whole number"},
      {{"meter", "set", "--port", "SIM"}, "nothing to set: give --mode, --unit or --channel"},
      {{"meter", "info"}, "--port is missing"},
      {{"meter", "info", "--port", "SIM", "--mode", "1"}, "unknown option --mode"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = RunTool(c.args);
    EXPECT_EQ(run.status, 2) << ::testing::PrintToString(c.args);
    EXPECT_EQ(run.out, "");
    const std::string expected = c.reason + "\nusage: ionlog-tool " + c.args[0] + " ";
    EXPECT_EQ(run.err.substr(0, expected.size()), expected) << run.err;
  }
}

TEST(ToolHelp, VersionIsTheToolsNameAndTheProjectVersion) {
  const ProgramRun run = RunTool({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "ionlog-tool " IONLOG_TEST_PROJECT_VERSION "\n");
  EXPECT_EQ(run.err, "");
}

TEST(ToolHelp, NoCommandOrAnUnknownOneStillGivesTheShortListOnStderr) {
  const struct {
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {{}, "no command given"},
      {{"nosuch"}, "unknown command nosuch"},
      {{"--nosuch"}, "unknown option --nosuch"},
      {{"--version", "x"}, "unexpected argument x"},
  };
  for (const auto& [args, reason] : cases) {
    const ProgramRun run = RunTool(args);
    EXPECT_EQ(run.err.rfind(reason + "\n", 0), 0u) << run.err;
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    const size_t usage = run.err.find('\n') + 1;  // after the reason
    EXPECT_EQ(run.err.find("usage: ionlog-tool COMMAND [ARGS]\ncommands:\n"), usage) << run.err;
    EXPECT_NE(run.err.find("  ionlog-tool meter info "), std::string::npos);
  }
}

}  // namespace

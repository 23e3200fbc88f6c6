// ionlog-tool --help, help COMMAND and --version.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/run_tool.h"

namespace {

using ionlog::testing::ProgramRun;
using ionlog::testing::RunTool;

const char* const kCommands[] = {"request", "decode", "info",    "dump",  "copy",  "clipboard",
                                 "export",  "stats",  "collect", "meter", "mirror"};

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
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"help", "nosuch"}, {"help", "info", "dump"}}) {
    const ProgramRun run = RunTool(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "usage: ionlog-tool help [COMMAND]\n");
  }
}

TEST(ToolHelp, VersionIsTheToolsNameAndTheProjectVersion) {
  const ProgramRun run = RunTool({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "ionlog-tool " IONLOG_TEST_PROJECT_VERSION "\n");
  EXPECT_EQ(run.err, "");
}

TEST(ToolHelp, NoCommandOrAnUnknownOneStillGivesTheShortListOnStderr) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"nosuch"}, {"--nosuch"}}) {
    const ProgramRun run = RunTool(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("usage: ionlog-tool COMMAND [ARGS]\ncommands:\n", 0), 0u);
    EXPECT_NE(run.err.find("  ionlog-tool meter info "), std::string::npos);
  }
}

}  // namespace

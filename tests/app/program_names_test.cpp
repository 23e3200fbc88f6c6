#include "app/program_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ionlog {
namespace {

TEST(ProgramNamesTest, ExtendedViewOnlyForSlashSAsTheFirstArgument) {
  struct Case {
    std::vector<std::string> arguments;
    bool extended;
  };
  const Case cases[] = {
      {{}, false},          {{"/S"}, true},   {{"/s"}, true}, {{"/s", "x"}, true},
      {{"x", "/S"}, false}, {{"/SS"}, false}, {{"S"}, false}, {{"-S"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsExtendedViewSwitch(c.arguments), c.extended)
        << (c.arguments.empty() ? "(none)" : c.arguments[0]);
  }
}

TEST(ProgramNamesTest, HelpAndVersionOptionsEndTheStartAndOthersRunTheWindow) {
  struct Case {
    std::vector<std::string> arguments;
    StartAction action;
  };
  const Case cases[] = {
      {{}, StartAction::kRun},
      {{"/S"}, StartAction::kRun},
      {{"-platform", "offscreen"}, StartAction::kRun},
      {{"--help"}, StartAction::kHelp},
      {{"-h"}, StartAction::kHelp},
      {{"/S", "--help"}, StartAction::kHelp},
      {{"--version"}, StartAction::kVersion},
      {{"--version", "--help"}, StartAction::kVersion},
      {{"--help", "--version"}, StartAction::kHelp},
      {{"--HELP"}, StartAction::kRun},
      {{"-help"}, StartAction::kRun},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartActionOf(c.arguments), c.action) << ::testing::PrintToString(c.arguments);
  }
}

TEST(ProgramNamesTest, VersionLineIsNameAndTheBuildsVersion) {
  EXPECT_EQ(ProgramVersion(), IONLOG_TEST_PROJECT_VERSION);
  EXPECT_EQ(VersionText("ionlog"), "ionlog " IONLOG_TEST_PROJECT_VERSION "\n");
}

TEST(ProgramNamesTest, HelpStartsWithTheUsageOfEachProgram) {
  for (const ProgramKind kind : {ProgramKind::kIonLog, ProgramKind::kDemo}) {
    const std::string text = StartHelpText(kind);
    const std::string name(ProgramName(kind));
    EXPECT_EQ(text.rfind("Usage: " + name + " [/S]\n", 0), 0u) << text;
    EXPECT_NE(text.find("  /S "), std::string::npos);
    EXPECT_NE(text.find("  -h, --help "), std::string::npos);
    EXPECT_NE(text.find("  --version "), std::string::npos);
    EXPECT_EQ(text.find("SIM") != std::string::npos, kind == ProgramKind::kDemo);
  }
}

TEST(ProgramNamesTest, CaptionNamesThePathAsGiven) {
  EXPECT_EQ(LogCaption("/data/Log 1.dbf"), "Чтение данных - /data/Log 1.dbf");
}

}  // namespace
}  // namespace ionlog

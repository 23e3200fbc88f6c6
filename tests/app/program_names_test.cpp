/*
 * Checks how the command line is understood and what the program says about itself.
 * IsExtendedViewSwitch and StartActionOf read the same arguments independently, one for the view
 * and one for whether to run or to print a text and end. The help and about texts are pinned at
 * their first line and otherwise searched for fragments, so their wording may change as long as
 * these facts remain.
 */
#include "app/program_names.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace ionlog {
namespace {

// Characters, not bytes: what a console's columns count.
std::size_t Utf8Length(std::string_view text) {
  std::size_t count = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are not counted. "Ф" is D0 A4: D0 masks to
  // C0 and adds 1, A4 masks to 80 and adds 0, so it counts as one character.
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

TEST(ProgramNamesTest, ExtendedViewOnlyForSlashSAsTheFirstArgument) {
  struct Case {
    std::vector<std::string> arguments;
    bool extended;
  };
  // The letter case of the switch is ignored, but its position is not: anything after the first
  // argument has no effect.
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
  // Help and version options count at any position, and the first of them wins. They must match
  // exactly, case included, unlike /S; anything else is left to the running program.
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
  // The version macro must be a string literal, since it is joined here to the literals beside it.
  EXPECT_EQ(VersionText("ionlog"), "ionlog " IONLOG_TEST_PROJECT_VERSION "\n");
}

TEST(ProgramNamesTest, HelpStartsWithTheUsageOfEachProgram) {
  for (const ProgramKind kind : {ProgramKind::kIonLog, ProgramKind::kDemo}) {
    const std::string text = StartHelpText(kind);
    const std::string name(ProgramName(kind));
    // rfind with position 0 can match only at the start, which makes this a test for a prefix.
    EXPECT_EQ(text.rfind("Usage: " + name + " [/S]\n", 0), 0u) << text;
    EXPECT_NE(text.find("  /S "), std::string::npos);
    EXPECT_NE(text.find("  -h, --help "), std::string::npos);
    EXPECT_NE(text.find("  --version "), std::string::npos);
    // The equality works both ways: the demo's help must mention SIM and the other program's must
    // not.
    EXPECT_EQ(text.find("SIM") != std::string::npos, kind == ProgramKind::kDemo);
    // Where the installed copy keeps INI.ini, too; every line fits a console of 80 columns.
    EXPECT_NE(text.find("%LOCALAPPDATA%\\IonLog"), std::string::npos);
    std::size_t start = 0;
    // Each pass takes the text up to the next line end, and the width is measured without that
    // line end.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      EXPECT_LE(Utf8Length(std::string_view(text).substr(start, end - start)), 80u)
          << text.substr(start, end - start);
    }
  }
}

TEST(ProgramNamesTest, AboutNamesVersionLicenceLibrariesAndFolders) {
  // The two flags describe a build with the chart and without the mirror.
  AboutFacts facts{ProgramKind::kDemo, "6.4.2", true, false, "/home/lab/Documents/IonLog",
                   "/home/lab/INI.ini"};
  const std::string text = AboutText(facts);
  EXPECT_EQ(text.rfind("ionlog-demo " IONLOG_TEST_PROJECT_VERSION "\n", 0), 0u) << text;
  for (const char* part :
       {"GPL-3.0-or-later", "Qt 6.4.2: GNU LGPL", "Qt Charts", "libxlsxwriter", "SHA-256",
        "Таблицы: /home/lab/Documents/IonLog\n", "Настройки: /home/lab/INI.ini\n"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(text.find("libpq"), std::string::npos);  // a build without the mirror
  // Both flags are now turned round, so each library is seen named when its part is built in and
  // left out when it is not.
  facts.with_mirror = true;
  facts.with_chart = false;
  EXPECT_NE(AboutText(facts).find("libpq"), std::string::npos);
  EXPECT_EQ(AboutText(facts).find("Qt Charts"), std::string::npos);
}

TEST(ProgramNamesTest, CaptionNamesThePathAsGiven) {
  // The caption shows the whole path, neither shortened to the file name nor changed in letter
  // case.
  EXPECT_EQ(LogCaption("/data/Log 1.dbf"), "Чтение данных - /data/Log 1.dbf");
}

}  // namespace
}  // namespace ionlog

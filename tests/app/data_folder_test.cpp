/*
 * Checks where the program puts its tables and its settings, and how it tells an installed copy
 * from an unpacked one. The tests work on real folders inside a TempDir, because the choosing
 * functions also create the folder they pick. ChooseDataFolder takes the writability check as a
 * callable, so a test dictates its answer without touching permissions; the real check,
 * CheckFolderWritable, has a test of its own at the end.
 */
#include "app/data_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file.h"
#include "support/temp_dir.h"

namespace ionlog {
namespace {

namespace fs = std::filesystem;

TEST(DataFolderTest, ExecutableFolderUnlessInstalledOrItsUserMayNotWriteThere) {
  struct Case {
    const char* what;
    bool installed;
    FolderAccess access;
    bool in_documents;
  };
  const Case cases[] = {
      {"writable: the executable's folder, as unpacked", false, FolderAccess::kWritable, false},
      {"not writable: the documents folder", false, FolderAccess::kNotWritable, true},
      {"the check failed: no silent move", false, FolderAccess::kUnknown, false},
      // An installed copy's folder is the administrator's even where its user may write to it
      // (an old Windows, a test machine, Wine).
      {"installed, writable: the documents folder", true, FolderAccess::kWritable, true},
      {"installed, not writable: the documents folder", true, FolderAccess::kNotWritable, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder for each case, so that a directory made by one case cannot satisfy or spoil
    // the next.
    TempDir dir;
    const std::string program = dir.File("program");
    const std::string documents = dir.File("home/Documents");
    // The expectation inside the callable runs only if the check is asked for, so an installed
    // copy may be decided without it.
    const std::string chosen =
        ChooseDataFolder(program, documents, c.installed, [&](const std::string& f) {
          EXPECT_EQ(f, program);
          return c.access;
        });
    EXPECT_EQ(chosen, c.in_documents ? documents + "/IonLog" : program);
    EXPECT_EQ(fs::is_directory(documents + "/IonLog"), c.in_documents);  // made only when used
  }
}

TEST(DataFolderTest, WithoutADocumentsFolderTheExecutableFolderStays) {
  const auto refuse = [](const std::string&) { return FolderAccess::kNotWritable; };
  // The check refuses here, yet an empty documents path leaves nowhere to move to, so the
  // program's folder is the answer for both kinds of copy.
  EXPECT_EQ(ChooseDataFolder("/opt/ionlog", "", false, refuse), "/opt/ionlog");
  EXPECT_EQ(ChooseDataFolder("/opt/ionlog", "", true, refuse), "/opt/ionlog");
}

TEST(DataFolderTest, OnlyAnInstalledCopyKeepsItsSettingsInTheApplicationDataFolder) {
  TempDir dir;
  const std::string app_data = dir.File("AppData/Local");
  // An empty result means there is no separate settings folder; asking must not leave a directory
  // behind either.
  EXPECT_EQ(ChooseSettingsFolder(false, app_data), "");
  EXPECT_FALSE(fs::exists(app_data + "/IonLog"));
  EXPECT_EQ(ChooseSettingsFolder(true, ""), "");
  EXPECT_EQ(ChooseSettingsFolder(true, app_data), app_data + "/IonLog");
  EXPECT_TRUE(fs::is_directory(app_data + "/IonLog"));
}

TEST(DataFolderTest, InstalledCopyIsTheRegisteredFolderHoweverSpelt) {
  TempDir dir;
  const std::string program = dir.File("Program Files/IonLog");
  const std::string other = dir.File("unpacked");
  // Both folders have to exist, since a registered folder that is gone counts as no match.
  fs::create_directories(program);
  fs::create_directories(other);
  struct Case {
    const char* what;
    std::string executable, registered;
    bool installed;
  };
  const Case cases[] = {
      {"the registered folder", program, program, true},
      {"spelt with a trailing separator", program, program + "/", true},
      {"spelt through its parent", program, dir.File("Program Files/../Program Files/IonLog"),
       true},
      {"another folder: a copy unpacked elsewhere", other, program, false},
      {"nothing registered", program, "", false},
      {"a registered folder that is gone", program, dir.File("removed"), false},
      {"the executable's folder unknown", "", program, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsInstalledCopy(c.executable, c.registered), c.installed);
  }
}

TEST(DataFolderTest, CheckTellsRefusalFromFailure) {
  TempDir dir;
  EXPECT_EQ(CheckFolderWritable(dir.path()), FolderAccess::kWritable);
  // A missing folder is kUnknown, not kNotWritable: for an unpacked copy only the latter moves the
  // tables to the documents folder.
  EXPECT_EQ(CheckFolderWritable(dir.File("missing")), FolderAccess::kUnknown);
}

}  // namespace
}  // namespace ionlog

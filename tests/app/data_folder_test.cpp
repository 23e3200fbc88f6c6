#include "app/data_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file.h"
#include "support/temp_dir.h"

namespace ionlog {
namespace {

namespace fs = std::filesystem;

TEST(DataFolderTest, ExecutableFolderUnlessItsUserMayNotWriteThere) {
  struct Case {
    const char* what;
    FolderAccess access;
    bool in_documents;
  };
  const Case cases[] = {
      {"writable: the executable's folder, as unpacked", FolderAccess::kWritable, false},
      {"not writable: the documents folder", FolderAccess::kNotWritable, true},
      {"the check failed: no silent move", FolderAccess::kUnknown, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string program = dir.File("program");
    const std::string documents = dir.File("home/Documents");
    std::string checked;
    const std::string chosen = ChooseDataFolder(program, documents, [&](const std::string& f) {
      checked = f;
      return c.access;
    });
    EXPECT_EQ(checked, program);
    EXPECT_EQ(chosen, c.in_documents ? documents + "/IonLog" : program);
    EXPECT_EQ(fs::is_directory(documents + "/IonLog"), c.in_documents);  // made only when used
  }
}

TEST(DataFolderTest, WithoutADocumentsFolderTheExecutableFolderStays) {
  const auto refuse = [](const std::string&) { return FolderAccess::kNotWritable; };
  EXPECT_EQ(ChooseDataFolder("/opt/ionlog", "", refuse), "/opt/ionlog");
}

TEST(DataFolderTest, CheckTellsRefusalFromFailure) {
  TempDir dir;
  EXPECT_EQ(CheckFolderWritable(dir.path()), FolderAccess::kWritable);
  EXPECT_EQ(CheckFolderWritable(dir.File("missing")), FolderAccess::kUnknown);
}

}  // namespace
}  // namespace ionlog

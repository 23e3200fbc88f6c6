/*
 * Exercises the settings file from parsing through edits to writing and saving. Most tests run
 * Parse, then Set, then Get or Serialize, and compare the whole written text, so that an unwanted
 * change to any other line shows up as well. Load and SaveAtomically run against a real temporary
 * folder, where the small helpers below read back the bytes and list what was left behind.
 */
#include "app/ini_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/error.h"
#include "support/temp_dir.h"

namespace ionlog {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The shared temporary folder, seen as a path.
class Folder {
 public:
  fs::path path() const { return folder_.path(); }

 private:
  TempDir folder_;
};

std::string ReadFile(const fs::path& path) {
  // Binary mode keeps "\r\n" as two bytes on Windows too; the tests compare line ends exactly. A
  // file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // The order of a directory iteration is unspecified, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(IniFileTest, ReadsByTheReadingRules) {
  // The text mixes "\n", "\r\n" and a lone "\r" on purpose. If the "\r" after COM9 did not end its
  // line, Quoted would become part of that value and its case below would fail.
  const IniFile ini = IniFile::Parse(
      "\xEF\xBB\xBF"
      "lost=before any section\n"
      "  [Main]  \r\n"
      "\tComPort =  COM3 \r\n"
      "; BaudRate=1200\r\n"
      "COMPORT=COM9\r"
      "Quoted=\"a b\" \\n\n"
      "Path=C:\\x=y\n"
      "Empty=\n"
      "no equals sign here\n"
      "[main]\n"
      "DB=second Main section\n"
      "[Other]\n"
      "DB=other");
  struct Case {
    const char* section;
    const char* key;
    // std::nullopt stands for a key that is absent, which the reader keeps apart from a key with
    // an empty value.
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"Main", "ComPort", "COM3"},         // Stripped; first of two keys.
      {"MAIN", "comport", "COM3"},         // Names ignore letter case.
      {"Main", "BaudRate", std::nullopt},  // Comment, not a key.
      {"Main", "Quoted", "\"a b\" \\n"},   // No quotes removed, no escapes.
      {"Main", "Path", "C:\\x=y"},         // Split at the first "=".
      {"Main", "Empty", ""},               // Present with an empty value.
      {"Main", "DB", std::nullopt},        // The first of two sections counts.
      {"Other", "DB", "other"},            // Last line without a line end.
      {"Main", "lost", std::nullopt},      // Lines before the first section are no keys.
      {"Main", "no equals sign here", std::nullopt},
      {"Missing", "ComPort", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ini.Get(c.section, c.key), c.value) << c.section << "/" << c.key;
  }
}

TEST(IniFileTest, RewriteKeepsEverythingElseInPlace) {
  IniFile ini = IniFile::Parse(
      "; settings of the lab PC\n"
      "stray line\n"
      "\n"
      "[Main]\n"
      "MainForm_Height = 400\n"
      "; the meter's port\n"
      "comport = COM3\n"
      "  free text without equals  \n"
      "\n"
      "\n"
      "[Other]\n"
      "Key=Value\n"
      "\n");
  // The key is found without regard to case but keeps the spelling of the file: the line comes out
  // as "comport=COM4", not "ComPort=COM4".
  ini.Set("Main", "ComPort", "COM4");
  ini.Set("Main", "DB", "/data/Data 01 02 2024 10 00 00/DATA 1.DBF");
  ini.Set("Other", "New", "x");
  ini.Set("Third", "A", "1");
  // Blanks around names and values go, and so do the empty lines of the input; one empty line is
  // written before each later section. A new key goes to the end of its section, and a new section
  // to the end of the file.
  EXPECT_EQ(ini.Serialize(),
            "; settings of the lab PC\r\n"
            "stray line\r\n"
            "[Main]\r\n"
            "MainForm_Height=400\r\n"
            "; the meter's port\r\n"
            "comport=COM4\r\n"
            "free text without equals\r\n"
            "DB=/data/Data 01 02 2024 10 00 00/DATA 1.DBF\r\n"
            "\r\n"
            "[Other]\r\n"
            "Key=Value\r\n"
            "New=x\r\n"
            "\r\n"
            "[Third]\r\n"
            "A=1\r\n");
}

// What the program writes reads back the same: a byte-order mark that follows the first one
// (after blanks or empty lines, too) must not turn a line that was no section header into one
// once it stands at the start of the written file, where the next read skips the mark.
TEST(IniFileTest, WrittenTextReadsBackTheSame) {
  // In the first text the reader skips one mark, so the second makes its line no header and COM9
  // belongs to no section. Set then adds a Main section of its own. Were the remaining mark
  // written at the start of the file, the next read would skip it, take that line for the first
  // [Main] and return COM9 instead of COM1.
  const char* const texts[] = {
      "\xEF\xBB\xBF\xEF\xBB\xBF[Main]\r\nComPort=COM9\r\n",
      "\xEF\xBB\xBF\r\n \xEF\xBB\xBF[Main]\nComPort=COM9\n",
      "\xEF\xBB\xBF\xEF\xBB\xBF; settings\n[other]\nx = r] 0\n[M=`gabcs\n[o\n",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    IniFile ini = IniFile::Parse(text);
    ini.Set("Main", "ComPort", "COM1");
    const std::string written = ini.Serialize();
    const IniFile reread = IniFile::Parse(written);
    EXPECT_EQ(reread.Get("Main", "ComPort"), "COM1");
    // Writing must also settle after one round, so that repeated loads and saves do not keep
    // changing the file.
    EXPECT_EQ(reread.Serialize(), written);
  }
}

TEST(IniFileTest, WrittenFromScratch) {
  IniFile ini;
  ini.Set("Main", "A", "1");
  ini.Set("Main", "B", "-2");
  EXPECT_EQ(ini.Serialize(), "[Main]\r\nA=1\r\nB=-2\r\n");
  EXPECT_EQ(IniFile().Serialize(), "");
}

TEST(IniFileTest, EmptyValueRemovesEveryOccurrenceOfTheKey) {
  IniFile ini = IniFile::Parse("[Main]\nComPort=COM3\nX=1\ncomport=COM5\n[Other]\nComPort=COM7\n");
  // Both spellings in [Main] have to go: reading takes the first occurrence, so removing only COM3
  // would bring COM5 to light. The same key in [Other] stays.
  ini.Set("main", "COMPORT", "");
  EXPECT_EQ(ini.Get("Main", "ComPort"), std::nullopt);
  EXPECT_EQ(ini.Serialize(), "[Main]\r\nX=1\r\n\r\n[Other]\r\nComPort=COM7\r\n");

  ini.Set("Missing", "ComPort", "");  // Removing from a missing section adds nothing.
  EXPECT_EQ(ini.Serialize(), "[Main]\r\nX=1\r\n\r\n[Other]\r\nComPort=COM7\r\n");
}

TEST(IniFileTest, RefusesTextsThatWouldBreakTheFile) {
  IniFile ini = IniFile::Parse("[Main]\nDB=old\n");
  // A line end inside a value would start a new line in the file. This throws Error, whereas a bad
  // key or section name throws std::invalid_argument.
  EXPECT_THROW(ini.Set("Main", "DB", "a\nb"), Error);
  EXPECT_THROW(ini.Set("Main", "DB", "a\rb"), Error);
  // None of these keys could be read back as given: "a=b" would split into key "a" and value
  // "b=x", " DB" would lose its blank, and ";DB" would become a comment.
  for (const char* key : {"", "a=b", " DB", "[DB", ";DB", "D\nB"}) {
    EXPECT_THROW(ini.Set("Main", key, "x"), std::invalid_argument) << key;
  }
  EXPECT_THROW(ini.Set("Ma]in", "DB", "x"), std::invalid_argument);
  // A refused Set leaves the earlier value in place.
  EXPECT_EQ(ini.Serialize(), "[Main]\r\nDB=old\r\n");
}

TEST(IniFileTest, LoadTellsAMissingFileFromAnUnreadableOne) {
  Folder dir;
  // A missing file counts as empty settings, not as an error.
  EXPECT_EQ(IniFile::Load((dir.path() / "INI.ini").string()).Serialize(), "");

  WriteFile(dir.path() / "INI.ini", "[Main]\r\nComPort=COM2\r\n");
  EXPECT_EQ(IniFile::Load((dir.path() / "INI.ini").string()).Get("Main", "ComPort"), "COM2");

  // A folder exists under the name but has no text to read, which has to be reported rather than
  // taken for empty settings.
  fs::create_directory(dir.path() / "folder.ini");
  const std::string folder = (dir.path() / "folder.ini").string();
  try {
    IniFile::Load(folder);
    FAIL() << "a folder was read as a settings file";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), StartsWith("Не удалось прочитать файл настроек \"" + folder + "\": "));
  }
}

TEST(IniFileTest, SaveAtomicallyReplacesTheFileAndLeavesNoTemporaryFile) {
  Folder dir;
  const fs::path path = dir.path() / "INI.ini";
  IniFile::SaveAtomically(path.string(), "[Main]\r\nA=1\r\n");
  EXPECT_EQ(ReadFile(path), "[Main]\r\nA=1\r\n");

#if !defined(_WIN32)  // Windows files have no permission bits; their folder's access list applies
  // A mode that a newly created file would hardly get by default, so the check below shows that
  // the replacement took over the old file's permissions.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
#endif
  IniFile::SaveAtomically(path.string(), "[Main]\r\nA=2\r\n");
  EXPECT_EQ(ReadFile(path), "[Main]\r\nA=2\r\n");
#if !defined(_WIN32)
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
#endif
  // Any temporary file left beside the target would appear in this list.
  EXPECT_THAT(FolderNames(dir.path()), ElementsAre("INI.ini"));
}

TEST(IniFileTest, FailedSaveReportsAndChangesNothing) {
  Folder dir;
  // A non-empty folder in the way cannot be replaced by a file.
  const fs::path blocked = dir.path() / "INI.ini";
  fs::create_directory(blocked);
  WriteFile(blocked / "inside", "keep");
  try {
    IniFile::SaveAtomically(blocked.string(), "[Main]\r\n");
    FAIL() << "the save reported success";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), StartsWith("Не удалось записать файл настроек \"" + blocked.string()));
  }
  // The failed save has to clean up after itself as well, and the folder in the way keeps its
  // contents.
  EXPECT_THAT(FolderNames(dir.path()), ElementsAre("INI.ini"));
  EXPECT_EQ(ReadFile(blocked / "inside"), "keep");

  // The save does not create missing parent folders; it fails.
  const std::string nowhere = (dir.path() / "missing" / "INI.ini").string();
  EXPECT_THROW(IniFile::SaveAtomically(nowhere, "x"), Error);
}

}  // namespace
}  // namespace ionlog

/*
 * Checks how IniPropStorage reads INI.ini, holds its values in memory and writes them back,
 * comparing the saved file byte for byte. A test typically seeds the file, calls Restore, sets
 * values as the window would, calls Save, then reads the file or a second store. Save writes only
 * after a Restore that succeeded, so the order of these calls matters. ParseGeometryValue is
 * tested apart, with no file involved.
 */
#include "app/settings_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/port_list.h"
#include "platform/error.h"
#include "support/temp_dir.h"

namespace ionlog {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

std::string ReadFile(const fs::path& path) {
  // Binary mode keeps "\r\n" as it is, so line ends take part in the comparisons. A file that
  // cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, std::string_view text) {
  // The temporary stream closes at the end of this statement, so the text is on disk before a
  // store reads it.
  std::ofstream(path, std::ios::binary) << text;
}

// Runs each test in a fresh working directory, as the store reads "INI.ini" from there.
class SettingsStoreTest : public ::testing::Test {
 protected:
  // What the window's IniPropStorage1SavingProperties hands over: the combo texts.
  static void SavingProperties(IniPropStorage& store, std::string_view port) {
    store.SetStoredValue(kComPortValue, port);
    // The rate is fixed whatever the file held: 19200 read by Restore is saved as 9600.
    store.SetStoredValue(kBaudRateValue, kLineBaudRate);
  }

  TempWorkingDir dir_;
};

TEST_F(SettingsStoreTest, StoredValuesHaveDefaultsAndCanBeAdded) {
  IniPropStorage store;
  EXPECT_EQ(store.StoredValue("ComPort"), "COM1");
  EXPECT_EQ(store.StoredValue("BaudRate"), "9600");
  EXPECT_EQ(store.StoredValue("DB"), "");
  // An unknown name gives an empty text, the same as a known one without a value.
  EXPECT_EQ(store.StoredValue("Unknown"), "");
  EXPECT_FALSE(store.restored());

  // Names match regardless of case, so this replaces the value of "ComPort" instead of adding a
  // second one.
  store.SetStoredValue("comport", "COM7");
  store.SetStoredValue("Extra", "x");
  EXPECT_EQ(store.StoredValue("ComPort"), "COM7");
  EXPECT_EQ(store.StoredValue("EXTRA"), "x");
}

TEST_F(SettingsStoreTest, FirstRunWithoutPortOrTableWritesGeometryAndBaudRateOnly) {
  IniPropStorage store;
  RestoredGeometry geometry = store.Restore();
  // These are optionals: the test is for presence, so even a stored 0 would fail it.
  EXPECT_FALSE(geometry.height || geometry.width || geometry.left || geometry.top);
  // A missing file counts as restored; otherwise the first run could never save.
  EXPECT_TRUE(store.restored());
  EXPECT_EQ(store.StoredValue("ComPort"), "COM1");

  SavingProperties(store, "");  // No port listed: the combo text is empty.
  EXPECT_TRUE(store.Save({371, 706, 10, 20}));
  // The empty combo text replaced the default COM1, and empty values get no line, hence neither
  // ComPort nor DB.
  EXPECT_EQ(ReadFile("INI.ini"),
            "[Main]\r\n"
            "MainForm_Height=371\r\n"
            "MainForm_Width=706\r\n"
            "MainForm_Left=10\r\n"
            "MainForm_Top=20\r\n"
            "BaudRate=9600\r\n");
}

TEST_F(SettingsStoreTest, FirstRunWithPortAndTableWritesEightLines) {
  IniPropStorage store;
  store.Restore();
  store.SetStoredValue("DB", "/lab/Data 05 03 2024 09 15 00/DATA 1.DBF");
  SavingProperties(store, "ttyUSB0");
  store.Save({400, 800, -8, -1});
  EXPECT_EQ(ReadFile("INI.ini"),
            "[Main]\r\n"
            "MainForm_Height=400\r\n"
            "MainForm_Width=800\r\n"
            "MainForm_Left=-8\r\n"
            "MainForm_Top=-1\r\n"
            "ComPort=ttyUSB0\r\n"
            "BaudRate=9600\r\n"
            "DB=/lab/Data 05 03 2024 09 15 00/DATA 1.DBF\r\n");

  // The next run reads it all back.
  IniPropStorage next;
  // A second store has nothing in memory, so these values can only come from the file.
  RestoredGeometry geometry = next.Restore();
  EXPECT_EQ(geometry.height, 400);
  EXPECT_EQ(geometry.width, 800);
  EXPECT_EQ(geometry.left, -8);
  EXPECT_EQ(geometry.top, -1);
  EXPECT_EQ(next.StoredValue("ComPort"), "ttyUSB0");
  EXPECT_EQ(next.StoredValue("DB"), "/lab/Data 05 03 2024 09 15 00/DATA 1.DBF");
}

TEST_F(SettingsStoreTest, SaveKeepsCommentsOtherSectionsAndKeySpelling) {
  WriteFile("INI.ini",
            "; written by hand\n"
            "[Main]\n"
            "comport = COM3\n"
            "BaudRate=19200\n"
            "MainForm_Width=wide\n"
            "; last table\n"
            "DB=C:\\old.dbf\n"
            "\n"
            "[Printer]\n"
            "Name=Lab\n");
  IniPropStorage store;
  RestoredGeometry geometry = store.Restore();
  EXPECT_EQ(store.StoredValue("ComPort"), "COM3");
  EXPECT_EQ(store.StoredValue("BaudRate"), "19200");
  EXPECT_EQ(geometry.width, 0);  // Not a number.
  // An absent key stays empty, while the unusable "wide" became 0, so a caller can tell them
  // apart.
  EXPECT_EQ(geometry.height, std::nullopt);

  // The window forces 9600 and no table was opened: DB stays as recorded.
  SavingProperties(store, "COM3");
  store.Save({300, 500, 1, 2});
  // Keys already present are rewritten in place with their own spelling; the missing Height, Left
  // and Top go to the end of [Main], before the blank line. Line ends become "\r\n" and the blanks
  // around "=" go.
  EXPECT_EQ(ReadFile("INI.ini"),
            "; written by hand\r\n"
            "[Main]\r\n"
            "comport=COM3\r\n"
            "BaudRate=9600\r\n"
            "MainForm_Width=500\r\n"
            "; last table\r\n"
            "DB=C:\\old.dbf\r\n"
            "MainForm_Height=300\r\n"
            "MainForm_Left=1\r\n"
            "MainForm_Top=2\r\n"
            "\r\n"
            "[Printer]\r\n"
            "Name=Lab\r\n");
}

TEST_F(SettingsStoreTest, EmptyPortRemovesTheKeyAndTheNextRunFallsBackToCom1) {
  WriteFile("INI.ini", "[Main]\r\nComPort=COM4\r\nDB=x.dbf\r\n");
  IniPropStorage store;
  store.Restore();
  SavingProperties(store, "");
  store.Save({1, 2, 3, 4});
  EXPECT_EQ(ReadFile("INI.ini"),
            "[Main]\r\nDB=x.dbf\r\nMainForm_Height=1\r\nMainForm_Width=2\r\n"
            "MainForm_Left=3\r\nMainForm_Top=4\r\nBaudRate=9600\r\n");
  IniPropStorage next;
  next.Restore();
  EXPECT_EQ(next.StoredValue("ComPort"), "COM1");
}

TEST_F(SettingsStoreTest, SaveRereadsTheFileAndUsesTheCurrentWorkingDirectory) {
  WriteFile("INI.ini", "[Main]\r\nComPort=COM2\r\n");
  fs::create_directory("other");
  WriteFile("other/INI.ini", "[Main]\r\nComPort=COM5\r\n");

  IniPropStorage store;
  store.Restore();
  EXPECT_EQ(store.StoredValue("ComPort"), "COM2");

  // Another program adds a section while this one runs; the save keeps it.
  WriteFile("INI.ini", "[Main]\r\nComPort=COM2\r\n[Added]\r\nK=V\r\n");
  SavingProperties(store, "COM2");
  store.Save({1, 1, 1, 1});
  // The blank line before [Added] was not in the file: the save puts it between the sections.
  EXPECT_THAT(ReadFile("INI.ini"), ::testing::EndsWith("\r\n\r\n[Added]\r\nK=V\r\n"));

  fs::current_path("other");
  IniPropStorage elsewhere;
  elsewhere.Restore();
  EXPECT_EQ(elsewhere.StoredValue("ComPort"), "COM5");
}

TEST_F(SettingsStoreTest, NothingIsSavedWithoutRestore) {
  IniPropStorage store;
  EXPECT_FALSE(store.Save({1, 2, 3, 4}));
  EXPECT_FALSE(fs::exists("INI.ini"));
}

TEST_F(SettingsStoreTest, UnreadableFileIsReportedAndNeverOverwritten) {
  fs::create_directory("INI.ini");  // Read fails even for root.
  IniPropStorage store;
  try {
    store.Restore();
    // FAIL returns from the test, so the checks after the try block run only if Restore threw.
    FAIL() << "an unreadable settings file was not reported";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), StartsWith("Не удалось прочитать файл настроек \"INI.ini\": "));
  }
  // The failed Restore leaves the defaults and the unrestored state, which is why Save below
  // returns false instead of throwing.
  EXPECT_FALSE(store.restored());
  EXPECT_EQ(store.StoredValue("ComPort"), "COM1");
  EXPECT_FALSE(store.Save({1, 2, 3, 4}));
  EXPECT_TRUE(fs::is_directory("INI.ini"));
  EXPECT_TRUE(fs::is_empty("INI.ini"));
}

TEST_F(SettingsStoreTest, FailedSaveThrowsAndLeavesTheOldFile) {
  IniPropStorage nowhere("missing/INI.ini");
  nowhere.Restore();  // No file, no folder: defaults.
  EXPECT_THROW(nowhere.Save({1, 2, 3, 4}), Error);

  WriteFile("INI.ini", "[Main]\r\nDB=old.dbf\r\n");
  IniPropStorage store;
  store.Restore();
  // A line break would split the value over two lines of the file, so Save refuses it before the
  // old contents are touched.
  store.SetStoredValue("DB", "two\nlines.dbf");
  EXPECT_THROW(store.Save({1, 2, 3, 4}), Error);
  EXPECT_EQ(ReadFile("INI.ini"), "[Main]\r\nDB=old.dbf\r\n");
}

TEST(ParseGeometryValueTest, DecimalWholeNumbersElseZero) {
  // The whole text must be one number with at most one sign: "12px" gives 0, not 12. A value
  // beyond int also gives 0, while the lowest int is accepted; it is spelled as a subtraction
  // because 2147483648 does not fit an int.
  const std::pair<const char*, int> cases[] = {
      {"706", 706}, {"-32", -32}, {"+5", 5},          {"0", 0},   {"", 0},
      {"12px", 0},  {"1.5", 0},   {"0x10", 0},        {"-", 0},   {"+-5", 0},
      {" 7", 0},    {"$1F", 0},   {"99999999999", 0}, {"abc", 0}, {"-2147483648", -2147483647 - 1},
  };
  for (const auto& [text, expected] : cases) {
    // Streaming the text names the failing row, as all cases share this line.
    EXPECT_EQ(ParseGeometryValue(text), expected) << text;
  }
}

}  // namespace
}  // namespace ionlog

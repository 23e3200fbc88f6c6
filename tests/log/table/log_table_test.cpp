#include "log/table/log_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "log/table/log_fields_check.h"
#include "log/table/log_names.h"
#include "log/table/log_schema.h"
#include "platform/error.h"
#include "support/temp_dir.h"

namespace ionlog {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr LocalDateTime kMarch5th{2009, 3, 5, 14, 7, 9};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

RecordValues Reading(int ndev) {
  RecordValues values;
  values.ndev = ndev;
  values.mode = 7;
  values.chan = 2;
  values.unit = "pH";
  values.ion = "H⁺";
  values.value = "6.86";
  values.t = std::nullopt;
  values.dev_time = "14:07:05";
  values.dev_date = "05.03.09";
  values.time = "14:07:09";
  values.date = "05.03.09";
  return values;
}

// Records what the views would be told.
class RecordingObserver : public LogTableObserver {
 public:
  void LogTableOpened(const std::string& path) override { events.push_back("opened " + path); }
  void LogTableClosed() override { events.push_back("closed"); }
  void LogTableReset() override { events.push_back("reset"); }
  void LogRecordAppended(int64_t recno) override {
    events.push_back("appended " + std::to_string(recno));
  }
  void LogRecordChanged(int64_t recno) override {
    events.push_back("changed " + std::to_string(recno));
  }
  void LogRecordDeleted(int64_t recno) override {
    events.push_back("deleted " + std::to_string(recno));
  }
  void LogCurrentChanged(int64_t recno) override {
    events.push_back("current " + std::to_string(recno));
  }
  std::vector<std::string> events;
};

class LogTableTest : public ::testing::Test {
 protected:
  LogTableTest() : table_(dir_.path(), &settings_, [] { return kMarch5th; }) {
    table_.AddObserver(&observer_);
  }

  std::vector<std::string> NumbersInFileOrder() {
    std::vector<std::string> numbers;
    for (int64_t recno : table_.ActiveRecordNumbers()) {
      numbers.push_back(table_.ReadRecordTexts(recno)[0]);
    }
    return numbers;
  }

  TempDir dir_;
  MemorySettings settings_;
  LogTable table_;
  RecordingObserver observer_;
};

TEST_F(LogTableTest, CreateMakesAnEmptyLogTableAndOpensIt) {
  const std::string path = dir_.File("new table");  // no extension is added
  EXPECT_EQ(table_.CreateLogTable(path), path);
  ASSERT_TRUE(table_.IsOpen());
  EXPECT_EQ(std::filesystem::file_size(path), 450u);
  EXPECT_EQ(settings_.StoredValue("DB"), path);
  EXPECT_THAT(observer_.events, ElementsAre("opened " + path, "reset", "current 0"));
  ASSERT_EQ(table_.table().fields().size(), 13u);
  EXPECT_EQ(table_.table().fields()[12].name, "NOTE");
  EXPECT_EQ(table_.table().fields()[12].length, 255);
}

TEST_F(LogTableTest, DefaultTableGoesIntoADatedFolderNextToTheExecutable) {
  const std::string path = table_.CreateLogTable("");
  EXPECT_EQ(path, dir_.path() + "/Data 05 03 2009 14 07 09/DATA 1.DBF");
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  EXPECT_EQ(settings_.StoredValue("DB"), path);
  // Other programs learn from the code page file that the texts are UTF-8.
  EXPECT_EQ(ReadFile(dir_.path() + "/Data 05 03 2009 14 07 09/DATA 1.CPG"), "UTF-8");
}

TEST_F(LogTableTest, AppendStoresTheReadingWithNumberAndInitialNote) {
  const std::string path = table_.CreateLogTable(dir_.File("log.dbf"));
  table_.AppendLogRecord(Reading(123));
  EXPECT_EQ(std::filesystem::file_size(path), 858u);  // on disk before the table is closed
  EXPECT_THAT(table_.ReadRecordTexts(1),
              ElementsAre("1", "123", "7", "2", "pH", "H⁺", "6.86", "", "14:07:05", "05.03.09",
                          "14:07:09", "05.03.09", "Здесь можно оставить пояснения"));
  EXPECT_EQ(table_.RecNo(), 1);
}

TEST_F(LogTableTest, NumberingFollowsTheLastActiveRecord) {
  table_.CreateLogTable(dir_.File("log.dbf"));
  for (int i = 0; i < 3; ++i) table_.AppendLogRecord(Reading(1));
  EXPECT_THAT(NumbersInFileOrder(), ElementsAre("1", "2", "3"));

  table_.DeleteRecord(3);  // the last one: numbering goes on from record 2
  table_.AppendLogRecord(Reading(1));
  EXPECT_THAT(NumbersInFileOrder(), ElementsAre("1", "2", "3"));

  table_.SetFieldText(4, kFieldN, "40");
  table_.AppendLogRecord(Reading(1));
  EXPECT_THAT(NumbersInFileOrder(), ElementsAre("1", "2", "40", "41"));

  table_.SetFieldText(5, kFieldN, "");  // an empty number counts as 0
  table_.AppendLogRecord(Reading(1));
  EXPECT_THAT(NumbersInFileOrder(), ElementsAre("1", "2", "40", "", "1"));
}

TEST_F(LogTableTest, NumberingRestartsAfterEveryRecordIsDeleted) {
  table_.CreateLogTable(dir_.File("log.dbf"));
  table_.AppendLogRecord(Reading(1));
  table_.AppendLogRecord(Reading(1));
  table_.DeleteRecord(1);
  table_.DeleteRecord(2);
  table_.AppendLogRecord(Reading(1));
  EXPECT_THAT(NumbersInFileOrder(), ElementsAre("1"));
  EXPECT_EQ(table_.table().RecordCount(), 3);
}

TEST_F(LogTableTest, FailedOpenLeavesNoTableAndKeepsTheStoredPath) {
  const std::string good = table_.CreateLogTable(dir_.File("good.dbf"));
  observer_.events.clear();
  EXPECT_THROW(table_.OpenLogTable(dir_.File("missing.dbf")), Error);
  EXPECT_FALSE(table_.IsOpen());
  EXPECT_EQ(settings_.StoredValue("DB"), good);
  // The old one was closed, and the views are told so.
  EXPECT_THAT(observer_.events, ElementsAre("closed", "reset", "current 0"));
}

TEST_F(LogTableTest, NewTableTakesLevelAndLanguageOfTheTableOpenedLast) {
  const std::string level4 = dir_.File("level4.dbf");
  DbfTable::Create(level4, 4, 0x57, LogFieldDefs());
  const std::string before = table_.CreateLogTable(dir_.File("before.dbf"));
  EXPECT_EQ(ReadFile(before)[29], 0);

  table_.OpenLogTable(level4);
  const std::string after = table_.CreateLogTable(dir_.File("after.dbf"));
  EXPECT_EQ(table_.table().level(), 4);
  EXPECT_EQ(static_cast<uint8_t>(ReadFile(after)[29]), 0x57);

  table_.OpenLogTable(before);  // a level-3 table resets the rule
  const std::string again = table_.CreateLogTable(dir_.File("again.dbf"));
  EXPECT_EQ(table_.table().level(), 3);
  EXPECT_EQ(ReadFile(again)[29], 0);
}

// A table of other fields is refused before anything is written into it or beside it: its bytes
// and time stay, no journal is begun although the trail is on, no lock is left, and the message
// names what it lacks.
TEST_F(LogTableTest, ATableOfOtherFieldsIsRefusedUntouched) {
  table_.SetAuditSettings({.enabled = true, .identity = {}, .now = nullptr});
  const std::vector<FieldDef> log = LogFieldDefs();
  std::vector<FieldDef> no_note = log;
  no_note.pop_back();
  std::vector<FieldDef> kinds = log;
  kinds[0].kind = FieldKind::kText;     // N
  kinds[6].kind = FieldKind::kNumber;   // VALUE
  kinds[7].kind = FieldKind::kNumber;   // T
  kinds[11].kind = FieldKind::kNumber;  // DATE
  const struct {
    std::string name;
    std::vector<FieldDef> fields;
    std::vector<std::string> missing, wrong_kind;
    std::string window_says, tool_says;
  } cases[] = {
      {"no note.dbf",
       no_note,
       {"NOTE"},
       {},
       "в ней нет поля NOTE.",
       "Not a log table: the field NOTE is missing."},
      {"names.dbf",
       {{"N", FieldKind::kNumber, 5, {}}, {"NAME", FieldKind::kText, 40, {}}},
       {"NDEV", "MODE", "CHAN", "UNIT", "ION", "VALUE", "T", "DEV_TIME", "DEV_DATE", "TIME", "DATE",
        "NOTE"},
       {},
       "в ней нет полей NDEV, MODE, CHAN, UNIT, ION, VALUE, T, DEV_TIME, DEV_DATE, TIME, DATE, "
       "NOTE.",
       "Not a log table: the fields NDEV, MODE, CHAN, UNIT, ION, VALUE, T, DEV_TIME, DEV_DATE, "
       "TIME, DATE, NOTE are missing."},
      {"kinds.dbf",
       kinds,
       {},
       {"N", "VALUE", "T", "DATE"},
       "поле N не числовое; поля VALUE, T, DATE не текстовые.",
       "Not a log table: N is not a numeric field; VALUE, T, DATE are not text fields."},
  };
  const std::string good = table_.CreateLogTable(dir_.File("good.dbf"));
  const auto long_ago =
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.File(c.name);
    DbfTable::Create(path, 3, 0, c.fields);
    std::filesystem::last_write_time(path, long_ago);
    // As the file system keeps it (Windows in steps of 100 ns).
    const auto stored_time = std::filesystem::last_write_time(path);
    const std::string bytes = ReadFile(path);
    try {
      table_.OpenLogTable(path);
      FAIL() << "a table of other fields was opened";
    } catch (const NotALogTableError& error) {
      EXPECT_EQ(error.mismatch().missing, c.missing);
      EXPECT_EQ(error.mismatch().wrong_kind, c.wrong_kind);
      EXPECT_EQ(error.what(), "Не удалось открыть таблицу \"" + path +
                                  "\": это не таблица показаний прибора, " + c.window_says);
      EXPECT_EQ(error.EnglishReason(), c.tool_says);
    }
    EXPECT_FALSE(table_.IsOpen());
    EXPECT_EQ(settings_.StoredValue("DB"), good);
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_EQ(std::filesystem::last_write_time(path), stored_time);
    EXPECT_FALSE(std::filesystem::exists(path + ".audit"));
    DbfTable other_program;  // no lock is left on the file
    EXPECT_NO_THROW(other_program.Open(path, OpenMode::kExclusive));
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                          std::filesystem::directory_iterator()),
            // good.dbf with its code page file and journal, and the refused tables alone
            3 + std::ssize(cases));
}

// What counts is that every log field is there with its kind: the order, the widths and fields
// of the table's own do not. Numbering reads N wherever it stands.
TEST_F(LogTableTest, ATableWithTheLogFieldsInItsOwnLayoutOpensAndNumbers) {
  std::vector<FieldDef> fields = LogFieldDefs();
  std::reverse(fields.begin(), fields.end());
  fields.back().size = 7;                                    // N, now last, wider
  fields.front().size = 60;                                  // NOTE, now first, narrower
  fields.push_back({"OPERATOR", FieldKind::kText, 20, {}});  // a field of its own
  const std::string path = dir_.File("own layout.dbf");
  DbfTable::Create(path, 3, 0, fields);
  table_.OpenLogTable(path);
  table_.AppendLogRecord(Reading(1));
  table_.AppendLogRecord(Reading(2));
  EXPECT_EQ(table_.table().GetFieldText(kFieldN), "2");
  EXPECT_EQ(table_.table().GetFieldText(kFieldNdev), "2");
  EXPECT_EQ(table_.table().GetFieldText(kFieldNote), kDefaultNote);
}

TEST_F(LogTableTest, HeldNoticesAreDeliveredWhenTheLastHoldIsReleased) {
  table_.CreateLogTable(dir_.File("log.dbf"));
  table_.DisableControls();
  table_.DisableControls();
  observer_.events.clear();

  table_.AppendLogRecord(Reading(1));  // releases one hold for a redraw; one remains
  table_.SetFieldText(1, kFieldNote, "x");
  EXPECT_TRUE(observer_.events.empty());
  EXPECT_EQ(table_.freeze_count(), 2);

  table_.EnableControls();
  EXPECT_TRUE(observer_.events.empty());
  table_.EnableControls();
  EXPECT_THAT(observer_.events, ElementsAre("appended 1", "changed 1", "current 1"));

  table_.EnableControls();  // never below zero
  EXPECT_EQ(table_.freeze_count(), 0);
  table_.DisableControls();
  EXPECT_TRUE(table_.ControlsDisabled());
}

TEST_F(LogTableTest, AppendUnderASingleHoldIsShownAtOnceAndTheHoldStays) {
  table_.CreateLogTable(dir_.File("log.dbf"));
  table_.DisableControls();
  observer_.events.clear();
  table_.AppendLogRecord(Reading(1));
  EXPECT_THAT(observer_.events, ElementsAre("appended 1", "current 1"));
  EXPECT_EQ(table_.freeze_count(), 1);
}

TEST_F(LogTableTest, CloseLeavesTheStoredPathAndTheFile) {
  const std::string path = table_.CreateLogTable(dir_.File("log.dbf"));
  table_.AppendLogRecord(Reading(1));
  table_.CloseLogTable();
  EXPECT_FALSE(table_.IsOpen());
  EXPECT_EQ(settings_.StoredValue("DB"), path);
  EXPECT_EQ(std::filesystem::file_size(path), 858u);
  EXPECT_TRUE(table_.ActiveRecordNumbers().empty());
  table_.CloseLogTable();  // closing nothing does nothing
}

// Every close of an open table is told at once, held notices or not, also the one before a
// create that then fails; closing nothing tells nothing.
TEST_F(LogTableTest, ClosingAnOpenTableIsToldAtOnce) {
  const std::string path = table_.CreateLogTable(dir_.File("log.dbf"));
  table_.DisableControls();  // data notices are held, the close is not
  observer_.events.clear();
  table_.CloseLogTable();
  table_.CloseLogTable();
  EXPECT_THAT(observer_.events, ElementsAre("closed"));
  table_.EnableControls();

  table_.OpenLogTable(path);
  observer_.events.clear();
  EXPECT_THROW(table_.CreateLogTable(dir_.File("no/such.dbf")), Error);
  EXPECT_FALSE(table_.IsOpen());
  EXPECT_THAT(observer_.events, ElementsAre("closed", "reset", "current 0"));
}

TEST(LogNamesTest, DatedFolderName) {
  EXPECT_EQ(DatedFolderName(kMarch5th), "Data 05 03 2009 14 07 09");
  EXPECT_EQ(DatedFolderName({2024, 12, 31, 0, 0, 0}), "Data 31 12 2024 00 00 00");
}

}  // namespace
}  // namespace ionlog

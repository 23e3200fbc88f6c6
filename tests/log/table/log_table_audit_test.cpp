// The log table with its audit trail: what each change journals, and what the check of a table
// against its journal finds after other writers, crashes and tampering.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/dbf_table.h"
#include "dbf/dbf_test_util.h"
#include "log/audit/audit_history.h"
#include "log/audit/audit_verify.h"
#include "log/table/log_schema.h"
#include "log/table/log_table.h"
#include "support/temp_dir.h"

namespace ionlog {
namespace {

using testing::ChangeFieldOutside;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

RecordValues Reading(const std::string& value) {
  RecordValues values;
  values.ndev = 1234;
  values.mode = 7;
  values.chan = 2;
  values.unit = "pH";
  values.ion = "H⁺";
  values.value = value;
  values.dev_time = "14:07:05";
  values.dev_date = "05.03.09";
  values.time = "14:07:09";
  values.date = "05.03.09";
  return values;
}

LogTable::AuditSettings TrailOn() {
  return {true, {"bench-pc", "ivanova", "ionlog 0.1.0"}, [] {
            return std::string("2026-12-17T10:00:00+03:00");
          }};
}

std::vector<std::string> Kinds(const std::string& table) {
  std::vector<std::string> kinds;
  for (const AuditLine& line : ReadAuditJournal(AuditJournalPath(table)).lines) {
    kinds.push_back(line.entry ? line.entry->kind : "?");
  }
  return kinds;
}

std::vector<AuditEntry> Entries(const std::string& table) {
  std::vector<AuditEntry> entries;
  for (const AuditLine& line : ReadAuditJournal(AuditJournalPath(table)).lines) {
    if (line.entry) entries.push_back(*line.entry);
  }
  return entries;
}

std::vector<std::string> Findings(const std::string& table) {
  std::vector<std::string> messages;
  for (const AuditFinding& finding : VerifyAuditTrail(table).findings) {
    messages.push_back(finding.message);
  }
  return messages;
}

// The byte offset of field `name` in record `recno` of a log table file.
int64_t FieldOffset(const std::string& path, int64_t recno, std::string_view name) {
  DbfTable table;
  table.Open(path, OpenMode::kReadOnly);
  const FieldInfo& field = table.fields()[table.FieldIndex(name)];
  return table.header().header_length + (recno - 1) * table.header().record_length + field.offset;
}

std::vector<std::string> Messages(const std::vector<AuditFinding>& findings) {
  std::vector<std::string> messages;
  for (const AuditFinding& finding : findings) messages.push_back(finding.message);
  return messages;
}

class LogTableAuditTest : public ::testing::Test {
 protected:
  // Three readings, the second's note edited and the third deleted, through the log table.
  void MakeAuditedTable() {
    LogTable log(dir_.path(), nullptr);
    log.SetAuditSettings(TrailOn());
    log.CreateLogTable(path_);
    log.NoteLoggingStarted("ttyUSB0");
    for (const char* value : {"6.86", "6.87", "6.88"}) log.AppendLogRecord(Reading(value));
    log.NoteLoggingStopped("ttyUSB0");
    log.SetFieldText(2, kFieldNote, "буфер\tпроверен");
    log.DeleteRecord(3);
    log.CloseLogTable();
  }

  TempDir dir_;
  const std::string path_ = dir_.File("DATA 1.DBF");
};

TEST_F(LogTableAuditTest, JournalsEveryChangeWithOldAndNewTextAndTheTableAgrees) {
  MakeAuditedTable();
  EXPECT_THAT(Kinds(path_), ElementsAre("create", "start", "append", "append", "append", "stop",
                                        "edit", "delete"));
  const std::vector<AuditEntry> entries = Entries(path_);
  EXPECT_EQ(entries[1].Detail("port"), "ttyUSB0");
  EXPECT_EQ(entries[5].Detail("meter"), "1234");
  EXPECT_EQ(entries[3].Detail("record"), "2");
  EXPECT_EQ(entries[3].Detail("VALUE"), "6.87");
  EXPECT_EQ(entries[6].Detail("field"), "NOTE");
  EXPECT_EQ(entries[6].Detail("old"), kDefaultNote);
  EXPECT_EQ(entries[6].Detail("new"), "буфер\tпроверен");
  EXPECT_EQ(entries[7].Detail("record"), "3");
  for (const AuditEntry& entry : entries) {
    EXPECT_EQ(entry.by.user, "ivanova");
    EXPECT_EQ(entry.by.computer, "bench-pc");
    EXPECT_EQ(entry.time, "2026-12-17T10:00:00+03:00");
  }
  const AuditVerification check = VerifyAuditTrail(path_);
  EXPECT_TRUE(check.journal_exists);
  EXPECT_EQ(check.entries, 8);
  EXPECT_THAT(Findings(path_), IsEmpty());
}

TEST_F(LogTableAuditTest, NamesEachChangeOfAnotherWriter) {
  MakeAuditedTable();
  const std::string table = ReadFile(path_);
  const std::string journal = ReadFile(AuditJournalPath(path_));
  const int64_t value_1 = FieldOffset(path_, 1, kFieldValue);
  const int64_t n_1 = FieldOffset(path_, 1, kFieldN);  // "    1"
  const int64_t flag_2 = FieldOffset(path_, 2, kFieldN) - 1;
  const int64_t flag_3 = FieldOffset(path_, 3, kFieldN) - 1;
  const struct {
    const char* name;
    std::function<void(std::string&)> tamper;
    std::vector<std::string> findings;
  } cases[] = {
      {"one byte of a VALUE",
       [&](std::string& t) { t[value_1 + 3] = '9'; },
       {"record 1: field VALUE: the table holds \"6.89\", the journal says \"6.86\""}},
      {"a deletion flag set",
       [&](std::string& t) { t[flag_2] = '*'; },
       {"record 2: marked deleted, but no deletion is journaled"}},
      {"a deleted record restored",
       [&](std::string& t) { t[flag_3] = ' '; },
       {"record 3: active, but the journal deleted it (restored by another program)"}},
      {"the header's record count",
       [&](std::string& t) { t[4] = 2; },
       {"the header states 2 records, the file holds 3 (the record count was changed by "
        "another program)"}},
      {"the last record cut off",
       [&](std::string& t) {
         t.resize(static_cast<size_t>(flag_3));
         t[4] = 2;
       },
       {"record 3: journaled, but missing from the table (the table was cut short)"}},
      {"a number's spelling only",
       [&](std::string& t) { t.replace(static_cast<size_t>(n_1), 4, "0000"); },
       {"record 1: its bytes differ from the journaled ones (the texts read the same)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string tampered = table;
    c.tamper(tampered);
    WriteFile(path_, tampered);
    EXPECT_EQ(Findings(path_), c.findings);
  }
  WriteFile(path_, table);
  EXPECT_THAT(Findings(path_), IsEmpty());
  EXPECT_EQ(ReadFile(AuditJournalPath(path_)), journal);  // checking writes nothing
}

TEST_F(LogTableAuditTest, AnEditOfAnotherProgramIsFoundAlsoAfterTheProgramEditsAgain) {
  MakeAuditedTable();
  {
    DbfTable other;  // another program, which writes no journal
    other.Open(path_, OpenMode::kExclusive);
    other.GoTo(1);
    other.Edit();
    other.SetField(kFieldNote, std::string("исправлено"));
    other.Post();
  }
  EXPECT_THAT(Findings(path_),
              ElementsAre("record 1: field NOTE: the table holds \"исправлено\", the journal "
                          "says \"" +
                          std::string(kDefaultNote) + "\""));

  LogTable log(dir_.path(), nullptr);
  log.SetAuditSettings(TrailOn());
  log.OpenLogTable(path_);
  log.SetFieldText(1, kFieldNote, "снова");
  log.CloseLogTable();
  EXPECT_THAT(Findings(path_),
              ElementsAre("record 1: field NOTE: changed outside the program before the edit at "
                          "line 10: the edit found \"исправлено\", the journal had \"" +
                          std::string(kDefaultNote) + "\""));
}

TEST_F(LogTableAuditTest, AnEditOfACellChangedOutsideJournalsTheJournalsTextAsTheOldOne) {
  MakeAuditedTable();
  ChangeFieldOutside(path_, 1, kFieldValue, "6.99");
  LogTable log(dir_.path(), nullptr);
  log.SetAuditSettings(TrailOn());
  log.OpenLogTable(path_);
  // The check the window runs when it opens a journaled table.
  log.SetAuditFindings(VerifyAuditTrail(path_, log.AuditCheckScope()).findings);
  ASSERT_EQ(log.audit_findings().all().size(), 1u);

  log.SetFieldText(1, kFieldValue, "6.90");
  const AuditEntry edit = Entries(path_).back();
  EXPECT_EQ(edit.kind, "edit");
  EXPECT_EQ(edit.Detail("old"), "6.86");    // the journal's, not what the other program wrote
  EXPECT_EQ(edit.Detail("found"), "6.99");  // ... which the entry keeps as found
  EXPECT_EQ(edit.Detail("new"), "6.90");
  // What the tooltip and the chart's report show as what the cell was.
  EXPECT_EQ(AuditEditsText(log.audit_history()->EditsOf(1, "VALUE")),
            "Было: 6.86\nСтало: 6.90\nИзменил: ivanova, 2026-12-17 10:00:00");
  // The check still names the change made outside the program, in the window as afterwards.
  const std::string changed =
      "record 1: field VALUE: changed outside the program before the edit at line 10: the edit "
      "found \"6.99\", the journal had \"6.86\"";
  EXPECT_THAT(Messages(log.audit_findings().all()), ElementsAre(changed));
  log.CloseLogTable();
  EXPECT_THAT(Findings(path_), ElementsAre(changed));
}

TEST_F(LogTableAuditTest, AnEditedCellChangedOutsideSinceIsKnownWithoutACheck) {
  MakeAuditedTable();  // record 2's note edited through the program
  ChangeFieldOutside(path_, 2, kFieldNote, "подделка");
  LogTable log(dir_.path(), nullptr);
  log.SetAuditSettings(TrailOn());
  log.OpenLogTable(path_);
  log.SetFieldText(2, kFieldNote, "итог");
  const AuditEntry edit = Entries(path_).back();
  EXPECT_EQ(edit.Detail("old"), "буфер\tпроверен");
  EXPECT_EQ(edit.Detail("found"), "подделка");
  const std::string changed =
      "record 2: field NOTE: changed outside the program before the edit at line 10: the edit "
      "found \"подделка\", the journal had \"буфер\\tпроверен\"";
  EXPECT_THAT(Messages(log.audit_findings().all()), ElementsAre(changed));
  // An edit of a cell the journal agrees with journals no found=.
  log.SetFieldText(1, kFieldNote, "проба");
  EXPECT_FALSE(Entries(path_).back().Detail("found"));
  log.CloseLogTable();
  EXPECT_THAT(Findings(path_), ElementsAre(changed));
}

TEST_F(LogTableAuditTest, AChangeOutsideIsStillNamedAfterTheProgramEditsOrDeletesItsRecord) {
  MakeAuditedTable();
  ChangeFieldOutside(path_, 1, kFieldValue, "6.99");
  const std::string differs =
      "record 1: field VALUE: the table holds \"6.99\", the journal says \"6.86\"";
  LogTable log(dir_.path(), nullptr);
  log.SetAuditSettings(TrailOn());
  // The program's edit of another field digests the record as it finds it.
  log.OpenLogTable(path_);
  log.SetFieldText(1, kFieldNote, "проверено");
  log.CloseLogTable();
  EXPECT_THAT(Findings(path_), ElementsAre(differs));
  // A deleted record's fields are still the journal's.
  log.OpenLogTable(path_);
  log.DeleteRecord(1);
  log.CloseLogTable();
  EXPECT_THAT(Findings(path_), ElementsAre(differs));
}

TEST_F(LogTableAuditTest, AReadingWhoseEntryACrashLostIsNamedSoAndFoundAtTheNextOpen) {
  MakeAuditedTable();
  const auto append_unjournaled = [&] {
    // The table write of an append without its entry, as when the program dies between them.
    DbfTable table;
    table.Open(path_, OpenMode::kExclusive);
    table.Append();
    table.SetField(kFieldN, int64_t{4});
    table.SetField(kFieldValue, std::string("6.90"));
    table.Post();
  };
  const std::string table_before = ReadFile(path_);
  append_unjournaled();
  const AuditVerification crash = VerifyAuditTrail(path_);
  ASSERT_EQ(crash.findings.size(), 1u);
  EXPECT_EQ(crash.findings[0].kind, AuditFinding::Kind::kCrash);
  EXPECT_EQ(crash.findings[0].message,
            "record 4: appended just before a crash or power cut: its journal entry never "
            "reached the disk (not tampering)");

  // A second record written past it is no crash: only the last write can have lost its entry.
  append_unjournaled();
  EXPECT_THAT(Findings(path_),
              ElementsAre("record 4: not in the journal (written by another program)",
                          "record 5: not in the journal (written by another program)"));

  WriteFile(path_, table_before);
  append_unjournaled();
  LogTable log(dir_.path(), nullptr);
  log.OpenLogTable(path_);  // journaled because the journal exists, with the trail off
  EXPECT_TRUE(log.IsAudited());
  log.CloseLogTable();
  EXPECT_THAT(Kinds(path_), ElementsAre("create", "start", "append", "append", "append", "stop",
                                        "edit", "delete", "open", "recovered"));
  EXPECT_THAT(Findings(path_), IsEmpty());
}

TEST_F(LogTableAuditTest, AReadingWhoseRecordACrashLostAfterItsEntryIsNamedSoAndNumberedAgain) {
  // The table and the journal of an append are flushed together, so a crash can keep the entry
  // and lose the record: the table as it was before the last append, its journal complete.
  std::string table_before;
  {
    LogTable log(dir_.path(), nullptr);
    log.SetAuditSettings(TrailOn());
    log.CreateLogTable(path_);
    log.AppendLogRecord(Reading("6.86"));
    table_before = ReadFile(path_);
    log.AppendLogRecord(Reading("6.87"));
  }
  WriteFile(path_, table_before);
  const AuditVerification crash = VerifyAuditTrail(path_);
  ASSERT_EQ(crash.findings.size(), 1u);
  EXPECT_EQ(crash.findings[0].kind, AuditFinding::Kind::kCrash);
  EXPECT_EQ(crash.findings[0].message,
            "record 2: journaled just before a crash, a power cut or a full disk, but the record "
            "never reached the table (not tampering)");

  LogTable log(dir_.path(), nullptr);
  log.OpenLogTable(path_);
  log.AppendLogRecord(Reading("6.88"));
  log.CloseLogTable();
  EXPECT_THAT(Kinds(path_), ElementsAre("create", "append", "append", "open", "lost", "append"));
  EXPECT_EQ(Entries(path_)[4].Detail("record"), "2");
  EXPECT_EQ(Entries(path_)[5].Detail("record"), "2");
  EXPECT_THAT(Findings(path_), IsEmpty());

  // Only an append's entry can outlive its record: after a later entry a record cut off the
  // table is tampering.
  log.OpenLogTable(path_);
  log.SetFieldText(1, kFieldNote, "проверено");
  log.CloseLogTable();
  std::string cut = ReadFile(path_);
  cut.resize(table_before.size());
  WriteFile(path_, cut);
  const AuditVerification tampered = VerifyAuditTrail(path_);
  ASSERT_FALSE(tampered.findings.empty());
  for (const AuditFinding& finding : tampered.findings) {
    EXPECT_EQ(finding.kind, AuditFinding::Kind::kTable) << finding.message;
  }
}

TEST_F(LogTableAuditTest, ClearSaveAsAndATableFromBeforeTheTrail) {
  {
    LogTable log(dir_.path(), nullptr);  // the trail off: no journal
    log.CreateLogTable(path_);
    for (const char* value : {"6.86", "6.87", "6.88"}) log.AppendLogRecord(Reading(value));
    log.DeleteRecord(2);
    EXPECT_FALSE(log.IsAudited());
  }
  EXPECT_FALSE(std::filesystem::exists(AuditJournalPath(path_)));
  EXPECT_FALSE(VerifyAuditTrail(path_).journal_exists);

  LogTable log(dir_.path(), nullptr);
  log.SetAuditSettings(TrailOn());
  log.OpenLogTable(path_);
  EXPECT_THAT(Kinds(path_), ElementsAre("open", "existing", "existing", "existing"));
  EXPECT_EQ(Entries(path_)[2].Detail("deleted"), "1");

  const std::string copy = dir_.File("copy.dbf");
  log.CopyLogTableTo(copy);
  const std::string source_hash = Entries(path_).back().hash;
  EXPECT_EQ(Entries(path_).back().kind, "save-as");
  EXPECT_THAT(Kinds(copy), ElementsAre("copy-of", "existing", "existing"));
  // The copy's journal starts from the source's entry that records the copy.
  EXPECT_EQ(Entries(copy)[0].Detail("source-hash"), source_hash);
  EXPECT_EQ(Entries(copy)[0].Detail("source"), path_);
  EXPECT_THAT(Findings(copy), IsEmpty());

  log.ClearLogTable();
  log.CloseLogTable();
  EXPECT_EQ(Entries(path_).back().kind, "clear");
  EXPECT_EQ(Entries(path_).back().Detail("records"), "3");
  EXPECT_THAT(Findings(path_), IsEmpty());
}

// What a follower of the table (the database mirror) hears of the journal.
struct EntryListener : LogTableObserver {
  void LogAuditEntryWritten(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

TEST_F(LogTableAuditTest, ObserversHearEachEntryAfterTheOpenAsItsLine) {
  EntryListener listener;
  LogTable log(dir_.path(), nullptr);
  log.AddObserver(&listener);
  log.SetAuditSettings(TrailOn());
  log.CreateLogTable(path_);
  log.AppendLogRecord(Reading("6.86"));
  log.SetFieldText(1, kFieldNote, "буфер\tпроверен");
  log.OpenLogTable(path_);  // its open entry is not told
  log.DeleteRecord(1);
  std::vector<std::string> written;
  for (const AuditLine& line : ReadAuditJournal(AuditJournalPath(path_)).lines)
    written.push_back(line.text);
  ASSERT_EQ(written.size(), 5u);  // create, append, edit, open, delete
  EXPECT_THAT(listener.lines, ElementsAre(written[1], written[2], written[4]));
  log.RemoveObserver(&listener);
}

}  // namespace
}  // namespace ionlog

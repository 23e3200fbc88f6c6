/*
 * Checks the list of table changes that an audit journal keeps in memory, and the texts that show
 * those changes to a person. One fixed sequence of entries goes through an AuditJournal, and the
 * same expectations run twice: on the history gathered while writing, and on the one rebuilt when
 * a second journal opens the same table. Further tests cover the entries that empty the history,
 * the lines it must pass over, and the wording of times, kinds and edits. Expected times depend on
 * a clock that moves one second per call, so the order and number of writes matter.
 */
#include "log/audit/audit_history.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/audit/audit_journal.h"
#include "support/temp_dir.h"

namespace ionlog {
namespace {

using Details = std::vector<std::pair<std::string, std::string>>;

const AuditIdentity kBench{"bench-pc", "ivanova", "ionlog 0.1.0"};

// A journal whose entries carry the times 10:00:01, 10:00:02, ...
AuditNow Ticking() {
  // The count lives in the returned function, so each clock starts over at second 1; a leading
  // zero is added below 10, so call 7 gives 10:00:07 and call 12 gives 10:00:12.
  return [tick = 0]() mutable {
    ++tick;
    return "2026-12-17T10:00:" + std::string(tick < 10 ? "0" : "") + std::to_string(tick) +
           "+03:00";
  };
}

Details Edit(int record, const char* field, const char* old_text, const char* new_text) {
  return {{"record", std::to_string(record)},
          {"field", field},
          {"old", old_text},
          {"new", new_text},
          {"sha256", std::string(64, 'a')}};
}

Details Append(int record) {
  return {{"record", std::to_string(record)}, {"sha256", std::string(64, 'b')}, {"VALUE", "7"}};
}

// A summary of changes that a failing check prints readably: kind, record, old -> new, time.
std::vector<std::string> Summary(const std::vector<const AuditEntry*>& changes) {
  std::vector<std::string> lines;
  for (const AuditEntry* change : changes) {
    // A clear carries "records" instead of "record", hence the fallback: clearing four records
    // prints "clear 4 ->" and the time. A deletion has neither old nor new text, so both sides of
    // the arrow stay empty.
    lines.push_back(
        change->kind + " " +
        std::string(change->Detail("record").value_or(change->Detail("records").value_or(""))) +
        " " + std::string(change->Detail("old").value_or("")) + "->" +
        std::string(change->Detail("new").value_or("")) + " " + AuditTimeText(change->time));
  }
  return lines;
}

class AuditHistoryTest : public ::testing::Test {
 protected:
  // create, four readings, edits of records 2 and 3, deletion of 3, a clear of 1..4, reading 5
  // and an edit of it: what the history keeps of it is the same while the journal is written and
  // when it is opened again.
  void WriteJournal(AuditJournal& journal) {
    // The sixth write is expected at 10:00:06, so opening a new journal must not take a tick from
    // the clock.
    journal.Open(table_, kBench, Ticking());
    journal.Write(audit_kind::kCreate, {});        // 10:00:01
    for (int record = 1; record <= 4; ++record) {  // 10:00:02..05
      journal.Write(audit_kind::kAppend, Append(record));
    }
    journal.Write(audit_kind::kEdit, Edit(2, "VALUE", "7.01", "7.05"));  // 10:00:06
    journal.Write(audit_kind::kEdit, Edit(3, "NOTE", "", "проба"));      // 10:00:07
    journal.Write(audit_kind::kEdit, Edit(2, "VALUE", "7.05", "7.02"));  // 10:00:08
    journal.Write(audit_kind::kDelete, {{"record", "3"}});               // 10:00:09
    // A start takes a second of the clock but changes no record, so it must show up in none of the
    // lists below.
    journal.Write(audit_kind::kStart, {{"port", "COM1"}});               // 10:00:10
    journal.Write(audit_kind::kClear, {{"records", "4"}});               // 10:00:11
    journal.Write(audit_kind::kAppend, Append(5));                       // 10:00:12
    journal.Write(audit_kind::kEdit, Edit(5, "VALUE", "7", "8"));        // 10:00:13
  }

  void ExpectHistory(const AuditHistory& history) {
    EXPECT_THAT(Summary(history.EditsOf(2, "VALUE")),
                ::testing::ElementsAre("edit 2 7.01->7.05 2026-12-17 10:00:06",
                                       "edit 2 7.05->7.02 2026-12-17 10:00:08"));
    EXPECT_THAT(Summary(history.EditsOf(3, "NOTE")),
                ::testing::ElementsAre("edit 3 ->проба 2026-12-17 10:00:07"));
    EXPECT_TRUE(history.EditsOf(2, "NOTE").empty());
    EXPECT_TRUE(history.EditsOf(1, "VALUE").empty());
    // Record 1 was only appended and record 3 was edited and deleted; the clear covers both and
    // still appears once. Readings are no changes, so their appends are left out.
    EXPECT_THAT(Summary(history.ChangesOf({1, 3})),
                ::testing::ElementsAre("edit 3 ->проба 2026-12-17 10:00:07",
                                       "delete 3 -> 2026-12-17 10:00:09",
                                       "clear 4 -> 2026-12-17 10:00:11"));
    // Record 5 came after the clear: only its own edit.
    EXPECT_THAT(Summary(history.ChangesOf({5})),
                ::testing::ElementsAre("edit 5 7->8 2026-12-17 10:00:13"));
    EXPECT_TRUE(history.ChangesOf({6, 7}).empty());
    EXPECT_TRUE(history.ChangesOf({}).empty());
    ASSERT_FALSE(history.EditsOf(5, "VALUE").empty());
    EXPECT_EQ(history.EditsOf(5, "VALUE")[0]->by.user, "ivanova");
  }

  // Must stay declared before table_, whose initializer asks it for a path.
  TempDir dir_;
  std::string table_ = dir_.File("log.dbf");
};

TEST_F(AuditHistoryTest, KeepsTheChangesWhileWritingAndWhenOpenedAgain) {
  {
    AuditJournal journal;
    WriteJournal(journal);
    SCOPED_TRACE("while writing");
    ExpectHistory(journal.history());
  }
  AuditJournal again;
  again.Open(table_, kBench, Ticking());
  SCOPED_TRACE("opened again");
  ExpectHistory(again.history());
}

TEST_F(AuditHistoryTest, ForgetsTheChangesOfATableMadeAgain) {
  AuditJournal journal;
  WriteJournal(journal);
  journal.Write(audit_kind::kCreate, {});
  EXPECT_TRUE(journal.history().empty());
  journal.Write(audit_kind::kEdit, Edit(1, "VALUE", "1", "2"));
  // The edit just before refills the history, so the check after this line tests the copy entry
  // and not the earlier create.
  journal.Write(audit_kind::kCopyOf, {{"source", "a.dbf"}, {"source-hash", ""}, {"records", "0"}});
  EXPECT_TRUE(journal.history().empty());
  journal.Close();

  AuditJournal again;
  again.Open(table_, kBench, Ticking());
  EXPECT_TRUE(again.history().empty());
  EXPECT_TRUE(again.history().EditsOf(2, "VALUE").empty());
}

TEST(AuditHistoryLinesTest, SkipsLinesThatAreNoEntryAndAChangeWithoutItsRecord) {
  AuditHistory history;
  AuditEntry edit;
  edit.kind = "edit";
  edit.details = {{"field", "VALUE"}, {"old", "1"}, {"new", "2"}};  // no record=
  history.Add(edit);
  AuditLine torn;
  torn.ended = false;
  torn.entry = edit;
  // With its record given, this entry would count as a change; only the missing line end is left
  // as a ground to skip it.
  torn.entry->details.insert(torn.entry->details.begin(), {"record", "1"});
  AuditLine not_entry;
  not_entry.reason = "too few cells";
  history.AddLines({not_entry, torn});
  EXPECT_TRUE(history.empty());
}

TEST(AuditTextsTest, TimeKindAndEditsAsAPersonReadsThem) {
  const struct {
    const char* time;
    const char* text;
  } times[] = {
      {"2026-12-17T10:15:03+03:00", "2026-12-17 10:15:03"},
      {"2026-12-17T10:15:03Z", "2026-12-17 10:15:03"},
      {"вчера", "вчера"},
      {"", ""},
  };
  for (const auto& c : times) EXPECT_EQ(AuditTimeText(c.time), c.text) << c.time;

  EXPECT_EQ(AuditKindTitle("edit"), "Изменено поле");
  EXPECT_EQ(AuditKindTitle("clear"), "Таблица очищена");
  EXPECT_EQ(AuditKindTitle("renamed"), "renamed");

  AuditEntry first;
  first.time = "2026-12-17T10:15:03+03:00";
  first.by.user = "ivanov";
  first.details = Edit(1, "VALUE", "7.01", "7.05");
  AuditEntry second = first;
  second.time = "2026-12-17T11:00:00+03:00";
  second.by.user = "petrova";
  second.details = Edit(1, "VALUE", "7.05", "7.02");
  // Edits come in the order given, with a blank line between them and no line break at the end.
  EXPECT_EQ(AuditEditsText({&first, &second}),
            "Было: 7.01\nСтало: 7.05\nИзменил: ivanov, 2026-12-17 10:15:03\n\n"
            "Было: 7.05\nСтало: 7.02\nИзменил: petrova, 2026-12-17 11:00:00");
  EXPECT_EQ(AuditEditsText({}), "");
}

}  // namespace
}  // namespace ionlog

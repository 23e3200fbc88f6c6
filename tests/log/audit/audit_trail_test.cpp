/*
 * Writes a journal of seven entries, adds two lines that are no entries, and checks the index that
 * AuditTrail builds over them: per line a record number, whether it is a reading, and which
 * records it touches. Full entries and raw text are then asked for by line.
 */
#include "log/audit/audit_trail.h"

#include <gtest/gtest.h>

#include <string>

#include "log/audit/audit_journal.h"
#include "support/temp_dir.h"

namespace ionlog {
namespace {

TEST(AuditTrailTest, NotesEachLinesKindAndRecordAndParsesItWhenAsked) {
  TempDir dir;
  const std::string table = dir.File("log.dbf");
  EXPECT_FALSE(AuditTrail::Read(AuditJournalPath(table)).has_value());
  {
    AuditJournal journal;
    journal.Open(table, {"pc", "ivanova", "ionlog 0.1.0"},
                 [] { return std::string("2026-12-17T10:00:00+03:00"); });
    journal.Write(audit_kind::kCreate, {});
    journal.Write(audit_kind::kAppend, {{"record", "1"}, {"sha256", std::string(64, 'a')}});
    journal.Write(audit_kind::kAppend, {{"record", "2"}, {"sha256", std::string(64, 'a')}});
    journal.Write(audit_kind::kEdit,
                  {{"record", "2"}, {"field", "VALUE"}, {"old", "7\t1"}, {"new", "7.2"}});
    journal.Write(audit_kind::kDelete, {{"record", "1"}});
    journal.Write(audit_kind::kClear, {{"records", "2"}});
    journal.Write(audit_kind::kStart, {{"port", "COM1"}});
  }
  // Something no program of ours writes, and a last line cut short.
  std::string bytes = *ReadAuditJournalBytes(AuditJournalPath(table));
  bytes += "not an entry\n8\t2026";
  const AuditTrail trail = AuditTrail::FromBytes(bytes);
  ASSERT_EQ(trail.size(), 9u);

  const struct {
    size_t line;
    const char* kind;  // "" when the line is no entry
    // A clear notes its count as the record and touches everything up to it: with 2 it covers both
    // records 1 and 2, while the delete touches record 1 alone.
    int64_t record;
    bool reading;
    bool touches_1;
    bool touches_2;
  } cases[] = {
      {0, "create", 0, false, false, false}, {1, "append", 1, true, true, false},
      {2, "append", 2, true, false, true},   {3, "edit", 2, false, false, true},
      {4, "delete", 1, false, true, false},  {5, "clear", 2, false, true, true},
      {6, "start", 0, false, false, false},  {7, "", 0, false, false, false},
      {8, "", 0, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string reason;
    const std::optional<AuditEntry> entry = trail.Entry(c.line, reason);
    EXPECT_EQ(entry ? entry->kind : std::string(), c.kind);
    EXPECT_EQ(entry.has_value(), reason.empty()) << reason;
    EXPECT_EQ(trail.line(c.line).record, c.record);
    EXPECT_EQ(trail.line(c.line).reading, c.reading);
    EXPECT_EQ(trail.Touches(c.line, 1), c.touches_1);
    EXPECT_EQ(trail.Touches(c.line, 2), c.touches_2);
    // Lines without a record hold 0, so a plain comparison would match them; 0 must touch nothing.
    EXPECT_FALSE(trail.Touches(c.line, 0));
  }
  std::string reason;
  EXPECT_EQ(trail.Entry(3, reason)->Detail("old"), "7\t1");
  // The raw text is kept even for lines that yield no entry.
  EXPECT_EQ(trail.Text(7), "not an entry");
  EXPECT_EQ(trail.Text(8), "8\t2026");
  EXPECT_EQ(trail.Entry(6, reason)->by.user, "ivanova");
}

}  // namespace
}  // namespace ionlog

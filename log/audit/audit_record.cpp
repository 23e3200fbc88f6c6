/*
 * Builds journal entries from a table's records. AuditRecordDetails turns the current record into
 * key and text pairs, JournalExistingRecords writes these for each record in turn, and JournalCopy
 * puts a copy-of entry before them.
 */
#include "log/audit/audit_record.h"

#include "platform/sha256.h"

namespace ionlog {

AuditDetails AuditRecordDetails(const DbfTable& table, int64_t recno) {
  const std::string_view bytes = table.CurrentRecordBytes();
  AuditDetails details;
  details.reserve(table.fields().size() + 3);
  details.emplace_back("record", std::to_string(recno != 0 ? recno : table.RecNo()));
  details.emplace_back("sha256", Sha256Hex(bytes));
  // The empty check must come first, since front() needs at least one byte.
  if (!bytes.empty() && bytes.front() == '*') details.emplace_back("deleted", "1");
  FieldTextBuffer buffer;
  for (const FieldInfo& field : table.fields()) {
    details.emplace_back(field.name, std::string(FieldTextInRecord(field, bytes, buffer)));
  }
  return details;
}

bool AuditJournalExists(const std::string& table_path) {
  File file = File::Open(AuditJournalPath(table_path), FileAccess::kReadOnly);
  // A journal that is there but cannot be opened still counts as existing; only a not-found
  // failure gives false.
  return file.IsOpen() || !file.NotFound();
}

void JournalExistingRecords(AuditJournal& journal, DbfTable& table) {
  for (int64_t recno = 1; recno <= table.RecordCount(); ++recno) {
    // AuditRecordDetails reads the current record, so the move must precede it.
    table.GoTo(recno);
    journal.Write(audit_kind::kExisting, AuditRecordDetails(table), false);
  }
  journal.Flush();
}

void JournalCopy(const std::string& target, const std::string& source, const AuditIdentity& by,
                 const AuditNow& now) {
  std::string source_hash;
  const AuditJournalText source_journal = ReadAuditJournal(AuditJournalPath(source));
  for (const AuditLine& line : source_journal.lines) {
    // The last parsed entry wins; lines that are no entry are passed over.
    if (line.entry) source_hash = line.entry->hash;
  }
  DbfTable copy;
  copy.Open(target, OpenMode::kReadOnly);
  AuditJournal journal;
  journal.Open(target, by, now);
  // This goes first because Replay drops what it knows of all records at a copy-of. The flush in
  // JournalExistingRecords follows it.
  journal.Write(audit_kind::kCopyOf,
                {{"source", source},
                 {"source-hash", source_hash},
                 {"records", std::to_string(copy.RecordCount())}},
                false);
  JournalExistingRecords(journal, copy);
  journal.Close();
}

}  // namespace ionlog

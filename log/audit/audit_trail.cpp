/*
 * Splits a journal's text into lines and notes for each its offset, length and record. Text and
 * Entry cut a line out of the kept bytes on request, and Touches answers from the notes alone.
 */
#include "log/audit/audit_trail.h"

#include <algorithm>
#include <utility>

#include "log/audit/audit_journal.h"

namespace ionlog {

std::optional<AuditTrail> AuditTrail::Read(const std::string& journal_path) {
  std::optional<std::string> bytes = ReadAuditJournalBytes(journal_path);
  if (!bytes) return std::nullopt;
  return FromBytes(std::move(*bytes));
}

AuditTrail AuditTrail::FromBytes(std::string bytes) {
  AuditTrail trail;
  trail.bytes_ = std::move(bytes);
  const std::string_view all = trail.bytes_;
  std::string reason;
  for (size_t offset = 0; offset < all.size();) {
    // Without a final newline, find gives npos and min stops at the end: "ab\ncd" yields offsets 0
    // and 3, both of length 2.
    const size_t end = std::min(all.find('\n', offset), all.size());
    Line line{offset, end - offset};
    // Added before parsing, so a line that is no entry keeps its index, with record 0.
    trail.lines_.push_back(line);
    const std::string_view text = all.substr(offset, end - offset);
    std::optional<AuditLineHead> head = ScanAuditLine(text);
    // Declared outside the branch so that its strings outlive any views head holds of them.
    std::optional<AuditEntry> entry;
    if (!head) {
      entry = ParseAuditLine(text, reason);
      if (entry) {
        head = AuditLineHead{entry->seq, entry->kind, entry->hash, entry->Number("record"),
                             entry->Number("records")};
      }
    }
    if (head) {
      Line& kept = trail.lines_.back();
      kept.reading = IsReadingKind(head->kind);
      kept.clear = head->kind == audit_kind::kClear;
      kept.record = (kept.clear ? head->records : head->record).value_or(0);
    }
    offset = end + 1;
  }
  return trail;
}

std::string_view AuditTrail::Text(size_t index) const {
  const Line& line = lines_[index];
  return std::string_view(bytes_).substr(line.offset, line.length);
}

std::optional<AuditEntry> AuditTrail::Entry(size_t index, std::string& reason) const {
  return ParseAuditLine(Text(index), reason);
}

bool AuditTrail::Touches(size_t index, int64_t record) const {
  const Line& line = lines_[index];
  // A clear with records=5 touches record 3 but not 6. The record > 0 test keeps 0 from matching
  // lines without a record.
  return line.clear ? line.record >= record && record > 0 : line.record == record && record > 0;
}

}  // namespace ionlog

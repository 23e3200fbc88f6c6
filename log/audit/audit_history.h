#pragma once

// The changes a journal records, per record and field: the edits, deletions and clears since the
// table was last made, kept in memory so that views (the grid's marks, the report) can ask about
// one record or cell without reading the journal again. Appended readings are not kept: a table
// of millions of readings costs only its changes. Also the texts a person reads of an entry.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "log/audit/audit_entry.h"

namespace ionlog {

struct AuditLine;  // log/audit/audit_journal.h

class AuditHistory {
 public:
  // Takes in the well-formed, ended lines of a journal as read, in order.
  void AddLines(const std::vector<AuditLine>& lines);
  // Takes in one entry that follows them: an edit, delete or clear is kept; create and copy-of
  // (the table made again) forget what was kept; any other kind changes nothing.
  void Add(const AuditEntry& entry);

  bool empty() const { return changes_.empty(); }
  // The edits of `field` of `record`, oldest first.
  std::vector<const AuditEntry*> EditsOf(int64_t record, std::string_view field) const;
  // The changes touching any of `records` (ascending record numbers), in the journal's order:
  // their edits and deletions, and each clear that took one of them.
  std::vector<const AuditEntry*> ChangesOf(const std::vector<int64_t>& records) const;

 private:
  std::deque<AuditEntry> changes_;  // a deque: what views were handed stays where it is
  std::unordered_map<int64_t, std::vector<size_t>> of_record_;  // edits and deletions
  std::vector<size_t> clears_;
};

// An entry's time as a person reads it: "2026-12-17 10:15:03" from "2026-12-17T10:15:03+03:00"
// (the offset left out); any other text as it is.
std::string AuditTimeText(std::string_view time);
// What an entry's kind says, in words: "Изменено поле" for edit; the kind itself when unknown.
std::string AuditKindTitle(std::string_view kind);
// The tooltip of a cell with these edits (oldest first), one paragraph per edit:
// "Было: 7.01\nСтало: 7.05\nИзменил: ivanov, 2026-12-17 10:15:03"; empty without edits.
std::string AuditEditsText(const std::vector<const AuditEntry*>& edits);

}  // namespace ionlog

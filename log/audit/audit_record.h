#pragma once

// Entries about a table's records: what the journal holds of one record, the records a journal
// finds when it begins, and the start of a copy's journal.

#include <string>
#include <utility>
#include <vector>

#include "dbf/dbf_table.h"
#include "log/audit/audit_journal.h"

namespace ionlog {

using AuditDetails = std::vector<std::pair<std::string, std::string>>;

// The details of the table's current record: record=, sha256= (of its bytes as stored, the
// deletion flag first), deleted=1 when it is marked so, then every field's text by name. While a
// record is being appended or edited they are those of the record as it will be posted, with
// `recno` as its number (0: the current record's).
AuditDetails AuditRecordDetails(const DbfTable& table, int64_t recno = 0);

// Whether the table at `table_path` has a journal.
bool AuditJournalExists(const std::string& table_path);

// One "existing" entry per record of `table`, flushed once at the end; the table's current
// record moves.
void JournalExistingRecords(AuditJournal& journal, DbfTable& table);

// Starts (or continues) the journal of `target`, a copy just made of the table at `source`:
// "copy-of" with the source's path and its journal's last hash ("" when it has none), then the
// copy's records as "existing".
void JournalCopy(const std::string& target, const std::string& source, const AuditIdentity& by,
                 const AuditNow& now);

}  // namespace ionlog

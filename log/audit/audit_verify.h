#pragma once

// Checks of an audit trail: the journal's chain of hashes, and the table against what the
// journal says it should hold.

#include <cstdint>
#include <string>
#include <vector>

#include "log/audit/audit_journal.h"

namespace ionlog {

struct AuditFinding {
  enum class Kind {
    kJournal,  // the journal itself: an entry altered, removed, reordered or not an entry
    kTable,    // the table differs from the journal
    kCrash,    // the last write before a crash: not tampering
  };
  Kind kind = Kind::kJournal;
  int64_t line = 0;    // line of the journal, 0 when about the table
  int64_t record = 0;  // record of the table, 0 when about the journal
  std::string field;   // "" unless one field differs
  std::string table_text;
  std::string journal_text;
  std::string message;  // the whole finding, one line, English
};

// The chain: entries numbered 1, 2, 3 ... each hash over the previous one and its own line.
std::vector<AuditFinding> VerifyAuditChain(const std::vector<AuditLine>& lines);

// The table at `table_path` (opened read-only) against the journal's `lines`: every active
// record as appended or as the last journaled edit of each field left it, every deletion
// journaled, every journaled record present, the header's record count the file's.
std::vector<AuditFinding> VerifyTableAgainstJournal(const std::string& table_path,
                                                    const std::vector<AuditLine>& lines);

struct AuditVerification {
  bool journal_exists = false;
  int64_t entries = 0;
  std::vector<AuditFinding> findings;  // chain findings first
};

// Both checks of the table at `table_path` and its journal; nothing is checked without one.
AuditVerification VerifyAuditTrail(const std::string& table_path);

}  // namespace ionlog

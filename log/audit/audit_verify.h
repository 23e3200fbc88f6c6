#pragma once

// Checks of an audit trail: the journal's chain of hashes, and the table against what the
// journal says it should hold.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "log/audit/audit_journal.h"
#include "platform/progress.h"

namespace ionlog {

struct AuditFinding {
  enum class Kind {
    kJournal,  // the journal itself: an entry altered, removed, reordered or not an entry
    kTable,    // the table differs from the journal
    kCrash,    // the last write before a crash: not tampering
  };
  // What was found, for texts in other words than `message`.
  enum class What {
    kNotAnEntry,           // a line of the journal is no entry (`reason` says why)
    kCutShort,             // the journal's last line has no line end
    kMisnumbered,          // an entry where another belongs
    kAltered,              // an entry's hash does not match
    kFieldDiffers,         // a field of an active record is not what the journal says
    kChangedBeforeEdit,    // an edit found another text than the journal had
    kBytesDiffer,          // a record's bytes differ, its texts do not
    kDeletedOutside,       // marked deleted without a journaled deletion
    kRestored,             // active, though the journal deleted it
    kNotJournaled,         // a record no entry accounts for
    kAppendedBeforeCrash,  // the table's last record, whose entry a crash lost
    kMissing,              // journaled, but not in the table
    kLostInCrash,          // the journal's last append, whose record a crash lost
    kRecordCount,          // the header's record count is not the file's
  };
  Kind kind = Kind::kJournal;
  What what = What::kNotAnEntry;
  int64_t line = 0;    // line of the journal, 0 when about the table
  int64_t record = 0;  // record of the table, 0 when about the journal
  std::string field;   // "" unless one field differs
  std::string table_text;    // kFieldDiffers: what the table holds; kChangedBeforeEdit: what the
                             // edit found
  std::string journal_text;  // what the journal says (had before the edit)
  // kMisnumbered: the entry's number and the one that belongs there; kAltered: the entry's
  // number; kChangedBeforeEdit: the journal's line of the edit; kRecordCount: the header's count
  // and the file's.
  int64_t found_number = 0;
  int64_t expected_number = 0;
  std::string reason;   // kNotAnEntry: why the line is none
  std::string message;  // the whole finding, one line, English
};

// The chain: entries numbered 1, 2, 3 ... each hash over the previous one and its own line.
std::vector<AuditFinding> VerifyAuditChain(const std::vector<AuditLine>& lines);

struct AuditVerification {
  bool journal_exists = false;
  int64_t entries = 0;
  std::vector<AuditFinding> findings;  // chain findings first
};

// What a check covers. The window checks the table it has just opened while readings go on being
// appended: it checks the journal as it was then and the records the table held then. Such a
// check of a moment leaves out the header's record count, which the program wrote anew when it
// opened the table and which each reading appended since changes.
struct AuditVerifyScope {
  int64_t journal_bytes = -1;  // only the journal's first bytes (-1: all)
  int64_t records = -1;        // only the table's first records (-1: the whole table)
  // Told the progress of the check and asked whether to go on (Cancelled is thrown otherwise).
  const ProgressCallback* progress = nullptr;
};

// Both checks of the table at `table_path` (opened read-only) and its journal; nothing is
// checked without one. The chain (VerifyAuditChain), and the table against the journal,
// replayed: every active record as appended or as the last journaled edit of each field left
// it, every deletion journaled and no journaled deletion undone, every journaled record present,
// the header's record count the file's, and every edit made on the text the journal had. The
// journal is read a block at a time, and of each record only its digest and place in the journal
// are kept: a journal of a million readings is checked in a few tens of megabytes.
AuditVerification VerifyAuditTrail(const std::string& table_path,
                                   const AuditVerifyScope& scope = {});

// The findings of a check, looked up by cell for the window's marks, and what an edit made
// through the program must know of them: the journal's text of a cell changed outside it.
class AuditFindings {
 public:
  AuditFindings() = default;
  explicit AuditFindings(std::vector<AuditFinding> findings);

  bool empty() const { return findings_.empty(); }
  const std::vector<AuditFinding>& all() const { return findings_; }
  // The findings about field `field` of record `record` and about the whole record.
  std::vector<const AuditFinding*> Of(int64_t record, std::string_view field) const;
  // The journal's text of a cell whose field the table holds otherwise; null for any other.
  const std::string* JournalText(int64_t record, std::string_view field) const;
  // An edit through the program (journal line `line`) found `held` in the cell where the journal
  // had another text: the cell's finding is now that of the edit (as the next check finds it).
  void NoteEdit(int64_t record, std::string_view field, const std::string& held,
                const std::string& journal_text, int64_t line);

 private:
  void Index();

  std::vector<AuditFinding> findings_;
  std::unordered_multimap<int64_t, size_t> of_record_;
};

// The finding of an edit at journal line `line` that found `held` where the journal had
// `journal_text`.
AuditFinding ChangedBeforeEditFinding(int64_t record, std::string_view field,
                                      const std::string& held, const std::string& journal_text,
                                      int64_t line);

}  // namespace ionlog

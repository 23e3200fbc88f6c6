#pragma once

// The audit journal of a table as the mirror sends it: each entry once, as one row of
// `ionlog_audit`, which IonLog's role may only add to. The journal file stays the record of
// truth: whatever has not reached the server is found again in it by a comparison.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirror/pg_connection.h"

namespace ionlog {

// Where the entries of one journal come from. The server knows a journal by the computer, its
// table's absolute path (as MirrorOrigin names the table) and the hash of its first entry, so
// that a journal begun afresh at the same path never meets the old one's numbers.
struct MirrorJournalOrigin {
  std::string computer;
  std::string table_path;
  std::string journal_start;
  std::string local_path;  // the journal file as this program opened it (not sent)
};

// One entry with its cells as the journal line holds them (escaped as in the file, so that the
// server's row gives the line back byte for byte and its chain can be checked there).
struct MirrorAuditEntry {
  int64_t seq = 0;
  std::string time;
  std::string computer;
  std::string user;
  std::string program;
  std::string kind;
  std::string details;  // the key=value cells, separated by tabs as in the line
  std::string hash;

  // The journal line the row stands for (without its line end).
  std::string Line() const;
};

// The entry of one journal line; nothing when the line is not a well-formed entry.
std::optional<MirrorAuditEntry> MirrorAuditEntryFromLine(std::string_view line);

// The origin of the journal of the table at `table_path` whose first entry's hash is
// `journal_start`.
MirrorJournalOrigin MakeMirrorJournalOrigin(const std::string& table_path,
                                            const std::string& computer,
                                            const std::string& journal_start);

// The origin of the journal of the table at `table_path` as its file holds it now; nothing when
// the table has no journal or its journal no entry. Throws Error when it cannot be read.
std::optional<MirrorJournalOrigin> ReadMirrorJournalOrigin(const std::string& table_path,
                                                           const std::string& computer);

// Adds the entries of one journal in one transaction; an entry the server holds already is left
// as it is. Returns how many were new. Throws MirrorError.
int64_t StoreMirrorAuditEntries(PgConnection& connection, const MirrorJournalOrigin& origin,
                                const std::vector<MirrorAuditEntry>& entries);

struct JournalSyncCounts {
  int64_t entries = 0;  // well-formed entries of the local journal
  int64_t sent = 0;     // entries the server lacked
};

// Sends every entry of the journal at `origin.local_path` that the server lacks, in order, in
// transactions of `batch` entries. Throws MirrorError for the server, Error for the journal.
JournalSyncCounts SyncMirrorJournal(PgConnection& connection, const MirrorJournalOrigin& origin,
                                    size_t batch);

}  // namespace ionlog

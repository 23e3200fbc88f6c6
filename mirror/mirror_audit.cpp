#include "mirror/mirror_audit.h"

#include <algorithm>
#include <cstddef>
#include <unordered_set>
#include <utility>

#include "log/audit/audit_entry.h"
#include "log/audit/audit_journal.h"
#include "mirror/mirror_row.h"
#include "platform/parse.h"

namespace ionlog {
namespace {

// Values stay parameters; the statement text is fixed. An entry the server holds already is
// left alone (INSERT is all the role needs: no UPDATE right is asked for).
constexpr const char* kInsert =
    "INSERT INTO ionlog_audit (computer, table_path, journal_start, seq, entry_time,"
    " entry_computer, entry_user, program, kind, details, hash)"
    " VALUES ($1, $2, $3, $4::bigint, $5, $6, $7, $8, $9, $10, $11)"
    " ON CONFLICT (computer, table_path, journal_start, seq) DO NOTHING";

constexpr const char* kServerEntries =
    "SELECT seq FROM ionlog_audit WHERE computer = $1 AND table_path = $2 AND journal_start = $3";

}  // namespace

std::string MirrorAuditEntry::Line() const {
  std::string line = std::to_string(seq);
  for (const std::string* cell : {&time, &computer, &user, &program, &kind}) {
    line += '\t';
    line += *cell;
  }
  if (!details.empty()) {
    line += '\t';
    line += details;
  }
  line += '\t';
  line += hash;
  return line;
}

std::optional<MirrorAuditEntry> MirrorAuditEntryFromLine(std::string_view line) {
  std::string reason;
  const std::optional<AuditEntry> parsed = ParseAuditLine(line, reason);
  if (!parsed) return std::nullopt;
  // The cells as they are in the line: split at the first six tabs and the last one.
  std::vector<std::string_view> cells;
  for (int i = 0; i < 6; ++i) {
    const size_t tab = line.find('\t');
    cells.push_back(line.substr(0, tab));
    line.remove_prefix(tab + 1);
  }
  const size_t last = line.rfind('\t');
  MirrorAuditEntry entry;
  entry.seq = parsed->seq;
  entry.time = MirrorText(cells[1]);
  entry.computer = MirrorText(cells[2]);
  entry.user = MirrorText(cells[3]);
  entry.program = MirrorText(cells[4]);
  entry.kind = MirrorText(cells[5]);
  entry.details = last == std::string_view::npos ? "" : MirrorText(line.substr(0, last));
  entry.hash = MirrorText(last == std::string_view::npos ? line : line.substr(last + 1));
  return entry;
}

MirrorJournalOrigin MakeMirrorJournalOrigin(const std::string& table_path,
                                            const std::string& computer,
                                            const std::string& journal_start) {
  return {MirrorText(computer), MirrorText(MirrorTablePath(table_path)), MirrorText(journal_start),
          AuditJournalPath(table_path)};
}

std::optional<MirrorJournalOrigin> ReadMirrorJournalOrigin(const std::string& table_path,
                                                           const std::string& computer) {
  const AuditJournalText journal = ReadAuditJournal(AuditJournalPath(table_path));
  for (const AuditLine& line : journal.lines) {
    if (line.entry && line.ended)
      return MakeMirrorJournalOrigin(table_path, computer, line.entry->hash);
  }
  return std::nullopt;
}

int64_t StoreMirrorAuditEntries(PgConnection& connection, const MirrorJournalOrigin& origin,
                                const std::vector<MirrorAuditEntry>& entries) {
  std::vector<std::vector<PgParam>> param_lists;
  param_lists.reserve(entries.size());
  for (const MirrorAuditEntry& entry : entries) {
    param_lists.push_back({origin.computer, origin.table_path, origin.journal_start,
                           std::to_string(entry.seq), entry.time, entry.computer, entry.user,
                           entry.program, entry.kind, entry.details, entry.hash});
  }
  return connection.ExecEach(kInsert, param_lists);
}

JournalSyncCounts SyncMirrorJournal(PgConnection& connection, const MirrorJournalOrigin& origin,
                                    size_t batch) {
  std::unordered_set<int64_t> server;
  {
    const PgResult known =
        connection.Exec(kServerEntries, {origin.computer, origin.table_path, origin.journal_start});
    server.reserve(static_cast<size_t>(known.rows()));
    for (int i = 0; i < known.rows(); ++i)
      server.insert(ParseWholeNumber(known.Text(i, 0)).value_or(0));
  }
  // The journal's lines one at a time, each read once; only the entries the server lacks are
  // kept, and an entry's head alone tells whether the server has it.
  JournalSyncCounts counts;
  const std::optional<std::string> bytes = ReadAuditJournalBytes(origin.local_path);
  if (!bytes) return counts;
  std::vector<MirrorAuditEntry> entries;
  std::optional<bool> same_journal;  // known from the first entry
  for (std::string_view rest = *bytes;;) {
    const size_t end = rest.find('\n');
    if (end == std::string_view::npos) break;  // a last line without its end is no entry yet
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    std::optional<MirrorAuditEntry> entry;
    std::optional<AuditLineHead> head = ScanAuditLine(line);
    if (!head) {
      entry = MirrorAuditEntryFromLine(line);
      if (!entry) continue;
    }
    ++counts.entries;
    const int64_t seq = head ? head->seq : entry->seq;
    // A journal begun afresh since the origin was taken is another journal: the next open of
    // its table sends it under its own start.
    if (!same_journal) {
      same_journal = (head ? std::string(head->hash) : entry->hash) == origin.journal_start;
    }
    if (!*same_journal || server.contains(seq)) continue;
    if (!entry) entry = MirrorAuditEntryFromLine(line);
    if (entry) entries.push_back(std::move(*entry));
  }
  if (!same_journal.value_or(false)) return counts;
  batch = std::max<size_t>(batch, 1);
  for (size_t first = 0; first < entries.size(); first += batch) {
    const size_t end = std::min(entries.size(), first + batch);
    const std::vector<MirrorAuditEntry> part(entries.begin() + static_cast<ptrdiff_t>(first),
                                             entries.begin() + static_cast<ptrdiff_t>(end));
    counts.sent += StoreMirrorAuditEntries(connection, origin, part);
  }
  return counts;
}

}  // namespace ionlog

#pragma once

// The audit journal beside a table: read back whole, and continued one entry at a time. The
// journal is only ever appended to: an entry is written and flushed to the disk before the
// change it records counts as done, and no byte already in the file is changed.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "log/audit/audit_entry.h"
#include "log/audit/audit_history.h"
#include "platform/file.h"

namespace ionlog {

// The journal of the table at `table_path`: the same name with ".audit" added
// ("DATA 1.DBF" -> "DATA 1.DBF.audit").
std::string AuditJournalPath(const std::string& table_path);

// One line of a journal as read.
struct AuditLine {
  int64_t number = 0;               // 1-based line number in the file
  std::string text;                 // without the line end
  std::optional<AuditEntry> entry;  // nothing when the line is not a well-formed entry
  std::string reason;               // why not
  bool ended = true;                // false: the file's last bytes, without a line end
};

struct AuditJournalText {
  bool exists = false;
  std::vector<AuditLine> lines;
};

// The bytes of the journal at `journal_path`: nothing when there is none; throws Error when it
// cannot be read.
std::optional<std::string> ReadAuditJournalBytes(const std::string& journal_path);
// Reads the journal at `journal_path`. A missing journal gives exists = false; a journal that
// cannot be read throws Error. Any bytes are accepted: a line that is not an entry says why.
AuditJournalText ReadAuditJournal(const std::string& journal_path);

// Hands each line of `bytes` to `take` as it is read, without keeping them.
void ForEachAuditLine(std::string_view bytes, const std::function<void(AuditLine&&)>& take);

// Reads the lines of the journal open as `file` in blocks of 1 MiB, up to its first `limit` bytes
// (-1: all), without keeping them: `take` gets each line's text (valid during the call, without
// its line end), its offset in the file and whether a line end closed it (only the file's last
// line may lack one). Returns the bytes read, or nothing when the file could not be read.
using AuditFileLine = std::function<void(std::string_view text, int64_t offset, bool ended)>;
std::optional<int64_t> ReadAuditFileLines(File& file, int64_t limit, const AuditFileLine& take);
// The lines of `bytes` as ReadAuditJournal reads a file holding them.
std::vector<AuditLine> ParseAuditJournal(std::string_view bytes);

// The records a journal's entries leave journaled: the highest record number appended, found or
// copied since the table was last made (create or copy-of start again).
int64_t HighestJournaledRecord(const std::vector<AuditLine>& lines);
// The same carried over one more entry: the highest after an entry of `kind` about `record`.
int64_t HighestJournaledAfter(int64_t highest, std::string_view kind,
                              std::optional<int64_t> record);

using AuditNow = std::function<std::string()>;  // the time of an entry, ISO 8601 with offset
// Hears each entry once it is on the disk: its line as written, without the line end.
using AuditWritten = std::function<void(std::string_view line)>;

// The identity of this process: computer, user and `program` ("ionlog 0.1.0").
AuditIdentity CurrentAuditIdentity(std::string program);
// The computer's clock now, as an entry's time.
std::string CurrentAuditTime();

// A journal open for appending, locked against other writers.
class AuditJournal {
 public:
  AuditJournal();
  ~AuditJournal();
  AuditJournal(const AuditJournal&) = delete;
  AuditJournal& operator=(const AuditJournal&) = delete;

  // Opens or creates the journal of the table at `table_path` and reads it back: the next entry
  // follows the last well-formed one. A last line cut short by a crash is ended and a "torn"
  // entry says how many bytes it held. Throws Error (Russian) when the journal cannot be opened,
  // is held by another program or cannot be written.
  void Open(const std::string& table_path, AuditIdentity identity, AuditNow now);
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }
  const std::string& path() const { return path_; }
  // The journal's bytes and lines so far (the entries written since it was opened included).
  int64_t size() const { return end_; }
  int64_t line_count() const { return line_count_; }

  // Whether the journal held entries when it was opened.
  bool had_entries() const { return had_entries_; }
  // HighestJournaledRecord of the journal as opened, carried on by the entries written since.
  int64_t highest_record() const { return highest_record_; }
  const std::string& last_hash() const { return last_hash_; }
  // The kind of the last well-formed entry ("" in an empty journal).
  const std::string& last_kind() const { return last_kind_; }
  // The hash of the journal's first entry (empty before there is one): it tells this journal
  // from another one begun later at the same path.
  const std::string& first_hash() const { return first_hash_; }
  // The changes of the journal as opened and of the entries written since; kept after Close.
  const AuditHistory& history() const { return history_; }

  // `written` (may be empty) hears every entry written from now on, after it was flushed, until
  // the next Open.
  void set_written(AuditWritten written) { written_ = std::move(written); }

  // Writes one entry and, unless `flush` is false, flushes it to the disk before returning (an
  // entry written without a flush is told to `written` by the next Flush).
  // Throws Error when either fails; the journal is then closed, so that no later entry can
  // follow a gap.
  void Write(std::string_view kind, std::vector<std::pair<std::string, std::string>> details,
             bool flush = true);
  // Flushes entries written with flush = false.
  void Flush();
  // Flushes entries written with flush = false on a thread of the journal's own while
  // `alongside` (the table's flush) runs on this one, so that an append waits for the longer of
  // the two flushes and not for both. Returns when both are done; an exception of `alongside`
  // is thrown again, else a failed journal flush throws as Write does.
  void FlushAlongside(const std::function<void()>& alongside);

 private:
  class Flusher;

  [[noreturn]] void Fail();
  void TellWritten();

  std::string path_;
  File file_;
  int64_t end_ = 0;
  int64_t line_count_ = 0;
  int64_t next_seq_ = 1;
  std::string last_hash_{kAuditGenesisHash};
  std::string first_hash_;
  int64_t highest_record_ = 0;
  bool had_entries_ = false;
  std::string last_kind_;
  AuditIdentity identity_;
  AuditNow now_;
  std::unique_ptr<Flusher> flusher_;  // started by the first FlushAlongside
  AuditWritten written_;
  std::vector<std::string> unflushed_;  // lines written since the last flush
  AuditHistory history_;
};

}  // namespace ionlog

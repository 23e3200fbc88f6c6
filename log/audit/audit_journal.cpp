/*
 * Reads a table's audit journal and appends chained entries to it. Open goes through the file
 * block by block and keeps what the next entry needs, such as the end offset, the last number and
 * hash, and the highest record, besides the change history. Write builds a line from that state
 * and moves the state on only after the write, and the flush if asked for, succeeded. Lines wait
 * in unflushed_ for a flush and then go to the written_ listener, if one is set. A failed write or
 * flush closes the file, and Write throws until the next Open.
 */
#include "log/audit/audit_journal.h"

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/error.h"
#include "platform/host_name.h"
#include "platform/local_time.h"
#include "platform/user_name.h"

namespace ionlog {
namespace {

bool StartsAgain(std::string_view kind) {
  return kind == audit_kind::kCreate || kind == audit_kind::kCopyOf;
}

}  // namespace

std::string AuditJournalPath(const std::string& table_path) { return table_path + ".audit"; }

void ForEachAuditLine(std::string_view bytes, const std::function<void(AuditLine&&)>& take) {
  int64_t number = 0;
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    AuditLine line;
    line.number = ++number;
    line.ended = end != std::string_view::npos;
    std::string_view text = bytes.substr(0, end);
    // Only the view `bytes` moves; `text` still points at the line. A final line end adds no
    // further line, so "a\nb" and "a\nb\n" both give two.
    bytes.remove_prefix(line.ended ? end + 1 : bytes.size());
    line.text = std::string(text);
    line.entry = ParseAuditLine(text, line.reason);
    take(std::move(line));
  }
}

std::vector<AuditLine> ParseAuditJournal(std::string_view bytes) {
  std::vector<AuditLine> lines;
  ForEachAuditLine(bytes, [&](AuditLine&& line) { lines.push_back(std::move(line)); });
  return lines;
}

std::optional<std::string> ReadAuditJournalBytes(const std::string& journal_path) {
  File file = File::Open(journal_path, FileAccess::kReadOnly);
  if (!file.IsOpen()) {
    if (file.NotFound()) return std::nullopt;
    throw Error("Не удалось прочитать журнал изменений \"" + journal_path + "\"", file.error());
  }
  std::optional<std::string> bytes = file.IsRegular() ? file.ReadToEnd() : std::nullopt;
  if (!bytes) {
    throw Error("Не удалось прочитать журнал изменений \"" + journal_path + "\"", file.error());
  }
  return bytes;
}

AuditJournalText ReadAuditJournal(const std::string& journal_path) {
  AuditJournalText journal;
  const std::optional<std::string> bytes = ReadAuditJournalBytes(journal_path);
  if (!bytes) return journal;
  journal.exists = true;
  journal.lines = ParseAuditJournal(*bytes);
  return journal;
}

// With 10 journaled, an append of 11 gives 11, and losing 11 gives 10 again. Several lost records
// must come highest first: from 11, lost 10 and then lost 11 ends at 10, not 9. Deletions and
// clears leave the number alone.
int64_t HighestJournaledAfter(int64_t highest, std::string_view kind,
                              std::optional<int64_t> record) {
  if (StartsAgain(kind)) return 0;
  if (IsReadingKind(kind)) return std::max(highest, record.value_or(0));
  // The last append never reached the table: the next one takes its number again.
  if (kind == audit_kind::kLost && record && *record == highest) return highest - 1;
  return highest;
}

int64_t HighestJournaledRecord(const std::vector<AuditLine>& lines) {
  int64_t highest = 0;
  for (const AuditLine& line : lines) {
    if (!line.entry) continue;
    highest = HighestJournaledAfter(highest, line.entry->kind, line.entry->Number("record"));
  }
  return highest;
}

// A read may fail after `take` has already had some lines, so the caller must not rely on them
// when nothing is returned.
std::optional<int64_t> ReadAuditFileLines(File& file, int64_t limit, const AuditFileLine& take) {
  std::vector<char> block(size_t{1} << 20);
  std::string pending;  // the start of a line that goes on in the next block
  int64_t size = 0;
  for (;;) {
    const auto whole = static_cast<int64_t>(block.size());
    // Never asks for bytes past `limit`. A limit that falls inside a line hands over the start of
    // that line with `ended` false.
    const auto want = static_cast<size_t>(limit >= 0 ? std::min(limit - size, whole) : whole);
    if (want == 0) break;
    const std::optional<size_t> got = file.ReadAt(block.data(), want, size);
    if (!got) return std::nullopt;
    if (*got == 0) break;
    const int64_t block_start = size;
    size += static_cast<int64_t>(*got);
    for (std::string_view rest(block.data(), *got); !rest.empty();) {
      const size_t end = rest.find('\n');
      if (end == std::string_view::npos) {
        pending.append(rest);
        break;
      }
      const int64_t at = block_start + static_cast<int64_t>(rest.data() - block.data());
      if (pending.empty()) {
        take(rest.substr(0, end), at, true);
      } else {
        pending.append(rest.substr(0, end));
        // The line began in an earlier block. With 10 bytes pending, a block starting at 1048576
        // and 5 bytes before the line end, pending holds 15, and the line starts at 1048576 - (15
        // - 5) = 1048566.
        take(pending, at - static_cast<int64_t>(pending.size() - end), true);
        pending.clear();
      }
      rest.remove_prefix(end + 1);
    }
  }
  if (!pending.empty()) take(pending, size - static_cast<int64_t>(pending.size()), false);
  return size;
}

// The thread that flushes the journal while the table's flush runs on the caller's.
class AuditJournal::Flusher {
 public:
  // Keeps only a reference to `file`, so the flusher must be gone before the file is closed.
  explicit Flusher(File& file) : file_(file), thread_([this] { Run(); }) {}
  ~Flusher() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  Flusher(const Flusher&) = delete;
  Flusher& operator=(const Flusher&) = delete;

  void Start() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requested_ = true;
      // Reset here so that Wait cannot return with the result of an earlier flush.
      done_ = false;
    }
    wake_.notify_all();
  }
  // Waits for the flush Start asked for; whether it succeeded.
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return done_; });
    return ok_;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return requested_ || quit_; });
      if (quit_) return;
      requested_ = false;
      // The flush runs unlocked, so Wait and the destructor can take the mutex meanwhile. The
      // mutex guards the flags, not file_.
      lock.unlock();
      const bool ok = file_.FlushData();
      lock.lock();
      ok_ = ok;
      done_ = true;
      wake_.notify_all();
    }
  }

  File& file_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool requested_ = false;
  bool done_ = false;
  bool ok_ = true;
  bool quit_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

// Defined here, like the destructor, because unique_ptr needs the complete Flusher, which the
// header only declares.
AuditJournal::AuditJournal() = default;

AuditJournal::~AuditJournal() { Close(); }

AuditIdentity CurrentAuditIdentity(std::string program) {
  return AuditIdentity{ComputerName(), UserName(), std::move(program)};
}

std::string CurrentAuditTime() { return IsoLocalTimeWithOffset(std::time(nullptr)); }

void AuditJournal::Open(const std::string& table_path, AuditIdentity identity, AuditNow now) {
  Close();
  // A listener hears one opened journal only; set_written must be called again after Open.
  written_ = nullptr;
  history_ = AuditHistory();
  path_ = AuditJournalPath(table_path);
  identity_ = std::move(identity);
  now_ = now ? std::move(now) : AuditNow(CurrentAuditTime);
  File file = File::Open(path_, FileAccess::kReadWrite, FileCreation::kOpenOrCreate);
  if (!file.IsOpen() || !file.IsRegular() || !file.TryLock(FileLock::kExclusive)) {
    throw Error("Не удалось открыть журнал изменений \"" + path_ + "\"", file.error());
  }
  next_seq_ = 1;
  last_hash_ = kAuditGenesisHash;
  had_entries_ = false;
  last_kind_.clear();
  first_hash_.clear();
  unflushed_.clear();
  highest_record_ = 0;
  // Line by line, keeping only what continues the journal: a journal of millions of readings is
  // read in blocks and never held whole, and a reading's line is read only for its head.
  std::string reason;
  const auto take = [&](std::string_view text, bool ended) {
    // The head is enough for a reading's entry. Other kinds are parsed in full, because history_
    // stores whole entries; a line that cannot be parsed is passed over.
    std::optional<AuditLineHead> head = ScanAuditLine(text);
    std::optional<AuditEntry> entry;
    if (!head || !IsReadingKind(head->kind)) {
      entry = ParseAuditLine(text, reason);
      if (!entry) return;
      // The head's views now point into `entry`, which must stay unmoved until this call ends.
      head = AuditLineHead{entry->seq, entry->kind, entry->hash, entry->Number("record"),
                           entry->Number("records")};
    }
    // As HighestJournaledRecord counts.
    highest_record_ = HighestJournaledAfter(highest_record_, head->kind, head->record);
    if (!ended) return;
    if (first_hash_.empty()) first_hash_ = head->hash;
    next_seq_ = head->seq + 1;
    last_hash_ = head->hash;
    last_kind_ = head->kind;
    had_entries_ = true;
    if (entry) history_.Add(*entry);
  };
  int64_t lines = 0;
  int64_t torn = -1;  // the bytes of a last line without its line end
  const std::optional<int64_t> size =
      ReadAuditFileLines(file, -1, [&](std::string_view text, int64_t, bool ended) {
        ++lines;
        if (!ended) torn = static_cast<int64_t>(text.size());
        take(text, ended);
      });
  if (!size) throw Error("Не удалось прочитать журнал изменений \"" + path_ + "\"", file.error());
  end_ = *size;
  line_count_ = lines;
  // Moved in only now, so a failed read leaves the journal closed; the torn entry below needs it
  // in place.
  file_ = std::move(file);
  if (torn >= 0) {
    // The last write was cut short: end its line, never change it, and say so in the chain.
    if (!file_.WriteAt("\n", 1, end_)) Fail();
    ++end_;
    Write(audit_kind::kTorn, {{"bytes", std::to_string(torn)}});
  }
}

void AuditJournal::Close() {
  // Goes first, because its thread works on file_ and is joined here. Lines still waiting for a
  // flush are dropped untold.
  flusher_.reset();
  unflushed_.clear();
  if (file_.IsOpen()) file_.Close();
}

void AuditJournal::Fail() {
  // Taken before the file is closed, so that the thrown error carries the cause of the failed
  // call.
  const std::error_code cause = file_.error();
  flusher_.reset();
  unflushed_.clear();
  file_.Close();
  throw Error("Не удалось записать журнал изменений \"" + path_ + "\"", cause);
}

void AuditJournal::Write(std::string_view kind,
                         std::vector<std::pair<std::string, std::string>> details, bool flush) {
  if (!file_.IsOpen()) {
    throw Error("Не удалось записать журнал изменений \"" + path_ + "\"");
  }
  AuditEntry entry;
  entry.seq = next_seq_;
  entry.time = now_();
  entry.by = identity_;
  entry.kind = std::string(kind);
  entry.details = std::move(details);
  std::string line = AuditLineContent(entry);
  // The hash covers the content alone, so it is computed before the tab, the hash and the line end
  // are added.
  const std::string hash = ChainHash(last_hash_, line);
  line += '\t';
  line += hash;
  line += '\n';
  if (!file_.WriteAt(line.data(), line.size(), end_)) Fail();
  if (flush && !file_.FlushData()) Fail();
  end_ += static_cast<int64_t>(line.size());
  ++line_count_;
  ++next_seq_;
  last_hash_ = hash;
  if (first_hash_.empty()) first_hash_ = hash;
  if (written_) {
    // The listener gets the line without its end. When told from here, it runs before last_kind_,
    // highest_record_ and history_ take in this entry.
    line.pop_back();
    unflushed_.push_back(std::move(line));
    if (flush) TellWritten();
  }
  last_kind_ = kind;
  highest_record_ = HighestJournaledAfter(highest_record_, kind, entry.Number("record"));
  entry.hash = hash;
  history_.Add(entry);
}

void AuditJournal::Flush() {
  if (file_.IsOpen() && !file_.FlushData()) Fail();
  TellWritten();
}

void AuditJournal::TellWritten() {
  // Emptied before the calls, so that an entry the listener writes in turn does not change the
  // list being walked.
  std::vector<std::string> lines = std::exchange(unflushed_, {});
  if (!written_) return;
  for (const std::string& line : lines) written_(line);
}

void AuditJournal::FlushAlongside(const std::function<void()>& alongside) {
  if (!file_.IsOpen()) {
    alongside();
    return;
  }
  if (!flusher_) flusher_ = std::make_unique<Flusher>(file_);
  flusher_->Start();
  std::exception_ptr failed;
  try {
    alongside();
  } catch (...) {
    // Held back until Wait returns, so that this function is not left while the other thread is
    // still flushing file_.
    failed = std::current_exception();
  }
  const bool flushed = flusher_->Wait();
  // Fail would throw the journal's error, but the one from `alongside` goes first, so the journal
  // is closed by hand.
  if (!flushed && failed) {
    flusher_.reset();
    unflushed_.clear();
    file_.Close();  // no later entry may follow one that may not be on the disk
  }
  // When only `alongside` failed, the journal stays open and its flushed lines stay in unflushed_
  // until a later flush succeeds.
  if (failed) std::rethrow_exception(failed);
  if (!flushed) Fail();
  TellWritten();
}

}  // namespace ionlog

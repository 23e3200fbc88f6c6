#include "log/audit/audit_verify.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "dbf/dbf_header.h"
#include "dbf/dbf_table.h"
#include "platform/byte_order.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/sha256.h"

namespace ionlog {
namespace {

using Kind = AuditFinding::Kind;
using What = AuditFinding::What;

// Keys of a record entry that are not the record's fields.
bool IsRecordKey(std::string_view key) {
  return key == "record" || key == "sha256" || key == "deleted";
}

std::string Quoted(std::string_view text) { return "\"" + EscapeAuditText(text) + "\""; }

AuditFinding JournalFinding(int64_t line, What what, std::string message,
                            Kind kind = Kind::kJournal) {
  AuditFinding finding;
  finding.kind = kind;
  finding.what = what;
  finding.line = line;
  finding.message = "line " + std::to_string(line) + ": " + std::move(message);
  return finding;
}

AuditFinding TableFinding(int64_t record, What what, std::string message,
                          Kind kind = Kind::kTable) {
  AuditFinding finding;
  finding.kind = kind;
  finding.what = what;
  finding.record = record;
  finding.message = "record " + std::to_string(record) + ": " + std::move(message);
  return finding;
}

AuditFinding FieldFinding(int64_t record, std::string_view field, std::string_view held,
                          std::string_view journaled) {
  AuditFinding finding = TableFinding(record, What::kFieldDiffers,
                                      "field " + std::string(field) + ": the table holds " +
                                          Quoted(held) + ", the journal says " + Quoted(journaled));
  finding.field = field;
  finding.table_text = held;
  finding.journal_text = journaled;
  return finding;
}

// What the chain check needs of one line.
struct ChainLine {
  int64_t number = 0;
  std::string_view text;
  bool ended = true;
  bool entry = false;
  int64_t seq = 0;
  std::string_view hash;
  std::string_view kind;
  std::optional<int64_t> torn_bytes;  // a torn entry's bytes=
  std::string_view reason;            // why the line is no entry
};

// The chain, checked one line at a time. A line that is no entry is judged when the next one is
// seen: a torn entry right after it says a crash cut it, and that is no finding.
class ChainCheck {
 public:
  explicit ChainCheck(std::vector<AuditFinding>& findings) : findings_(findings) {}

  void Take(const ChainLine& line) {
    if (pending_) {
      const bool acknowledged =
          line.entry && line.kind == audit_kind::kTorn && line.torn_bytes == pending_->size;
      if (!acknowledged) Judge(*pending_);
      pending_.reset();
    }
    if (!line.entry) {
      pending_ = Pending{line.number, static_cast<int64_t>(line.text.size()), line.ended,
                         std::string(line.reason)};
      return;
    }
    if (line.seq != expected_seq_) {
      findings_.push_back(JournalFinding(line.number, What::kMisnumbered,
                                         "entry " + std::to_string(line.seq) + " where entry " +
                                             std::to_string(expected_seq_) +
                                             " belongs (entries removed, reordered or inserted)"));
      findings_.back().found_number = line.seq;
      findings_.back().expected_number = expected_seq_;
    } else {
      const std::string_view content = line.text.substr(0, line.text.rfind('\t'));
      if (ChainHash(previous_, content) != line.hash) {
        findings_.push_back(
            JournalFinding(line.number, What::kAltered,
                           "entry " + std::to_string(line.seq) +
                               " altered: its hash does not match its text and the entry before"));
        findings_.back().found_number = line.seq;
      }
    }
    previous_ = line.hash;
    expected_seq_ = line.seq + 1;
  }

  void Finish() {
    if (pending_) Judge(*pending_);
    pending_.reset();
  }

 private:
  struct Pending {
    int64_t number;
    int64_t size;
    bool ended;
    std::string reason;
  };

  void Judge(const Pending& line) {
    if (!line.ended) {
      findings_.push_back(JournalFinding(
          line.number, What::kCutShort,
          "the last entry was cut short by a crash before it was complete", Kind::kCrash));
      return;
    }
    findings_.push_back(
        JournalFinding(line.number, What::kNotAnEntry, "not an entry (" + line.reason + ")"));
    findings_.back().reason = line.reason;
  }

  std::vector<AuditFinding>& findings_;
  std::optional<Pending> pending_;
  std::string previous_{kAuditGenesisHash};
  int64_t expected_seq_ = 1;
};

// One line of a journal as the checks read it: parsed once for both.
struct ReadLine {
  int64_t number = 0;
  int64_t offset = 0;
  std::string_view text;
  bool ended = true;
  std::optional<AuditEntry> entry;    // every entry but a reading's without escapes
  std::optional<AuditLineHead> head;  // of every entry
  std::string reason;                 // why the line is no entry
};

void ReadJournalLine(ReadLine& line) {
  line.head = ScanAuditLine(line.text);
  if (line.head && IsReadingKind(line.head->kind)) return;
  line.entry = ParseAuditLine(line.text, line.reason);
  line.head.reset();
  if (!line.entry) return;
  const AuditEntry& entry = *line.entry;
  line.head = AuditLineHead{entry.seq, entry.kind, entry.hash, entry.Number("record"),
                            entry.Number("records")};
}

std::optional<Sha256Digest> DigestOfHex(std::string_view hex) {
  const auto value = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  Sha256Digest digest{};
  if (hex.size() != digest.size() * 2) return std::nullopt;
  for (size_t i = 0; i < digest.size(); ++i) {
    const int high = value(hex[2 * i]);
    const int low = value(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    digest[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return digest;
}

// What the journal says one record should be: its digest and where its reading's entry lies,
// so that its texts are read again only for a record that differs.
struct Expected {
  Sha256Digest digest{};
  int64_t offset = 0;  // of the reading's entry in the journal
  uint32_t length = 0;
  bool journaled = false;
  bool deleted = false;
  bool digest_deleted = false;  // the deletion flag the digest was taken over
  bool digest_valid = false;
  bool edited = false;  // the digest is an edit's: the texts say more than the digest
};

// The journal's entries replayed into what each record should be.
class Replay {
 public:
  Replay(File& journal, int64_t count, std::vector<AuditFinding>& findings)
      : journal_(journal), findings_(findings), in_table_(static_cast<size_t>(count)) {}

  void Take(const ReadLine& line) {
    const AuditLineHead& head = *line.head;
    last_kind_ = std::string(head.kind);
    last_record_ = head.record;
    highest_ = HighestJournaledAfter(highest_, head.kind, head.record);
    if (head.kind == audit_kind::kCreate || head.kind == audit_kind::kCopyOf) {
      std::fill(in_table_.begin(), in_table_.end(), Expected{});
      beyond_.clear();
      edited_.clear();
      return;
    }
    if (head.kind == audit_kind::kClear) {
      const int64_t last = head.records.value_or(0);
      for (int64_t recno = 1; recno <= std::min<int64_t>(last, Count()); ++recno) {
        Expected& expected = in_table_[static_cast<size_t>(recno - 1)];
        if (expected.journaled) expected.deleted = true;
      }
      for (auto& [recno, expected] : beyond_) {
        if (recno <= last) expected.deleted = true;
      }
      return;
    }
    if (!head.record) return;
    const int64_t recno = *head.record;
    if (IsReadingKind(head.kind)) {
      Expected* expected = Slot(recno, true);
      if (expected == nullptr) return;
      *expected = Expected{};
      expected->journaled = true;
      expected->offset = line.offset;
      expected->length = static_cast<uint32_t>(line.text.size());
      std::optional<std::string_view> sha;
      std::optional<std::string_view> deleted;
      if (line.entry) {
        sha = line.entry->Detail("sha256");
        deleted = line.entry->Detail("deleted");
      } else {
        ReadingCells(line.text, sha, deleted);
      }
      const std::optional<Sha256Digest> digest = DigestOfHex(sha.value_or(""));
      expected->digest_valid = digest.has_value();
      if (digest) expected->digest = *digest;
      expected->deleted = deleted == "1";
      expected->digest_deleted = expected->deleted;
      edited_.erase(recno);
      return;
    }
    if (head.kind == audit_kind::kLost) {
      if (Expected* expected = Slot(recno, false)) *expected = Expected{};
      beyond_.erase(recno);
      edited_.erase(recno);
      return;
    }
    Expected* expected = Slot(recno, false);
    if (expected == nullptr || !expected->journaled) return;
    if (head.kind == audit_kind::kDelete) {
      expected->deleted = true;
    } else if (head.kind == audit_kind::kEdit && line.entry) {
      TakeEdit(line, recno, *expected);
    }
  }

  // The record as the journal has it, or null when no entry accounts for it.
  const Expected* Find(int64_t recno) {
    Expected* expected = Slot(recno, false);
    return expected != nullptr && expected->journaled ? expected : nullptr;
  }
  // The texts of a record's fields as the journal last has them, by field name.
  std::map<std::string, std::string> Texts(int64_t recno) {
    std::map<std::string, std::string> texts;
    const Expected* expected = Find(recno);
    if (expected == nullptr) return texts;
    if (const std::optional<AuditEntry> reading = ReadingEntry(*expected)) {
      for (const auto& [key, value] : reading->details) {
        if (!IsRecordKey(key)) texts.emplace(key, value);
      }
    }
    if (auto edits = edited_.find(recno); edits != edited_.end()) {
      for (const auto& [field, text] : edits->second) texts[field] = text;
    }
    return texts;
  }

  // The records journaled beyond the table's last, in order.
  const std::map<int64_t, Expected>& beyond() const { return beyond_; }
  int64_t highest() const { return highest_; }
  const std::string& last_kind() const { return last_kind_; }
  std::optional<int64_t> last_record() const { return last_record_; }

 private:
  int64_t Count() const { return static_cast<int64_t>(in_table_.size()); }

  Expected* Slot(int64_t recno, bool make) {
    if (recno < 1) return nullptr;
    if (recno <= Count()) return &in_table_[static_cast<size_t>(recno - 1)];
    if (make) return &beyond_[recno];
    auto found = beyond_.find(recno);
    return found == beyond_.end() ? nullptr : &found->second;
  }

  // The digest and deletion of a reading's line without escapes, as AuditEntry::Detail reads
  // them (the first of a key).
  static void ReadingCells(std::string_view text, std::optional<std::string_view>& sha,
                           std::optional<std::string_view>& deleted) {
    constexpr size_t kFixedCells = 6;
    size_t index = 0;
    for (size_t start = 0;; ++index) {
      const size_t tab = text.find('\t', start);
      if (tab == std::string_view::npos) return;  // the hash
      const std::string_view cell = text.substr(start, tab - start);
      start = tab + 1;
      if (index < kFixedCells) continue;
      if (!sha && cell.starts_with("sha256=")) sha = cell.substr(7);
      if (!deleted && cell.starts_with("deleted=")) deleted = cell.substr(8);
    }
  }

  std::optional<AuditEntry> ReadingEntry(const Expected& expected) {
    std::string text(expected.length, '\0');
    const std::optional<size_t> got = journal_.ReadAt(text.data(), text.size(), expected.offset);
    if (!got || *got != text.size()) throw Error("Cannot read the journal.", journal_.error());
    std::string reason;
    return ParseAuditLine(text, reason);
  }

  void TakeEdit(const ReadLine& line, int64_t recno, Expected& expected) {
    const AuditEntry& entry = *line.entry;
    const std::optional<std::string_view> field = entry.Detail("field");
    if (!field) return;
    std::map<std::string, std::string>& edited = edited_[recno];
    std::optional<std::string> known;
    if (auto text = edited.find(std::string(*field)); text != edited.end()) {
      known = text->second;
    } else if (const std::optional<AuditEntry> reading = ReadingEntry(expected)) {
      if (const std::optional<std::string_view> text = reading->Detail(*field)) known = *text;
    }
    // What the table held when the edit was made: found= when the program knew the journal had
    // another text (old= then says the journal's), else old=.
    const std::string held(entry.Detail("found").value_or(entry.Detail("old").value_or("")));
    if (known && *known != held) {
      findings_.push_back(ChangedBeforeEditFinding(recno, *field, held, *known, line.number));
    }
    edited[std::string(*field)] = std::string(entry.Detail("new").value_or(""));
    const std::optional<Sha256Digest> digest = DigestOfHex(entry.Detail("sha256").value_or(""));
    expected.digest_valid = digest.has_value();
    if (digest) expected.digest = *digest;
    expected.digest_deleted = false;  // the grid edits active records
    expected.edited = true;
  }

  File& journal_;
  std::vector<AuditFinding>& findings_;
  std::vector<Expected> in_table_;      // records 1 ... the table's count
  std::map<int64_t, Expected> beyond_;  // journaled records past the table's end
  std::unordered_map<int64_t, std::map<std::string, std::string>> edited_;  // new texts by field
  int64_t highest_ = 0;
  std::string last_kind_;
  std::optional<int64_t> last_record_;
};

// The record count the header states (other programs trust it; this layer counts the file).
std::optional<int64_t> HeaderRecordCount(const std::string& table_path) {
  File file = File::Open(table_path, FileAccess::kReadOnly);
  if (!file.IsOpen()) return std::nullopt;
  unsigned char bytes[8];
  const std::optional<size_t> got = file.ReadAt(bytes, sizeof bytes, 0);
  if (!got || *got != sizeof bytes) return std::nullopt;
  return LoadU32Le(bytes + 4);
}

// The digest of a record's bytes with its deletion flag as it was when `deleted` was journaled:
// the flag is compared on its own.
Sha256Digest RecordDigest(std::string_view bytes, bool deleted, std::string& scratch) {
  const char flag = deleted ? '*' : ' ';
  if (bytes.empty() || bytes.front() == flag) return Sha256(bytes);
  scratch.assign(bytes);
  scratch.front() = flag;
  return Sha256(scratch);
}

}  // namespace

std::vector<AuditFinding> VerifyAuditChain(const std::vector<AuditLine>& lines) {
  std::vector<AuditFinding> findings;
  ChainCheck chain(findings);
  for (const AuditLine& line : lines) {
    ChainLine view;
    view.number = line.number;
    view.text = line.text;
    view.ended = line.ended;
    view.entry = line.entry.has_value();
    if (line.entry) {
      view.seq = line.entry->seq;
      view.hash = line.entry->hash;
      view.kind = line.entry->kind;
      view.torn_bytes = line.entry->Number("bytes");
    } else {
      view.reason = line.reason;
    }
    chain.Take(view);
  }
  chain.Finish();
  return findings;
}

AuditVerification VerifyAuditTrail(const std::string& table_path, const AuditVerifyScope& scope) {
  AuditVerification result;
  const std::string journal_path = AuditJournalPath(table_path);
  File journal = File::Open(journal_path, FileAccess::kReadOnly);
  if (!journal.IsOpen()) {
    if (journal.NotFound()) return result;
    throw Error("Не удалось прочитать журнал изменений \"" + journal_path + "\"", journal.error());
  }
  result.journal_exists = true;
  const std::optional<int64_t> journal_size = journal.Size();
  if (!journal_size || !journal.IsRegular()) {
    throw Error("Не удалось прочитать журнал изменений \"" + journal_path + "\"", journal.error());
  }

  DbfTable table;
  table.Open(table_path, OpenMode::kReadOnly);
  const int64_t file_count = table.RecordCount();
  const int64_t count = scope.records >= 0 ? std::min(file_count, scope.records) : file_count;
  const int64_t journal_bytes =
      scope.journal_bytes >= 0 ? std::min(*journal_size, scope.journal_bytes) : *journal_size;
  ProgressReporter progress(scope.progress, journal_bytes + count);

  std::vector<AuditFinding> table_findings;
  ChainCheck chain(result.findings);
  Replay replay(journal, count, table_findings);
  int64_t number = 0;
  const std::optional<int64_t> read = ReadAuditFileLines(
      journal, journal_bytes, [&](std::string_view text, int64_t offset, bool ended) {
        ReadLine line;
        line.number = ++number;
        line.offset = offset;
        line.text = text;
        line.ended = ended;
        ReadJournalLine(line);
        ChainLine view;
        view.number = line.number;
        view.text = text;
        view.ended = ended;
        view.entry = line.head.has_value();
        if (line.head) {
          ++result.entries;
          view.seq = line.head->seq;
          view.hash = line.head->hash;
          view.kind = line.head->kind;
          if (line.entry) view.torn_bytes = line.entry->Number("bytes");
          replay.Take(line);
        } else {
          view.reason = line.reason;
        }
        chain.Take(view);
        progress.Step(offset + static_cast<int64_t>(text.size()));
      });
  if (!read) {
    throw Error("Не удалось прочитать журнал изменений \"" + journal_path + "\"", journal.error());
  }
  chain.Finish();

  const std::vector<FieldInfo>& fields = table.fields();
  FieldTextBuffer buffer;
  std::string scratch;
  bool crash_record = false;
  for (int64_t recno = 1; recno <= count; ++recno) {
    progress.Step(journal_bytes + recno);
    const Expected* want = replay.Find(recno);
    if (want == nullptr) {
      if (recno == count && recno == replay.highest() + 1) {
        crash_record = true;
        table_findings.push_back(TableFinding(
            recno, What::kAppendedBeforeCrash,
            "appended just before a crash or power cut: its journal entry never reached the "
            "disk (not tampering)",
            Kind::kCrash));
      } else {
        table_findings.push_back(TableFinding(recno, What::kNotJournaled,
                                              "not in the journal (written by another program)"));
      }
      continue;
    }
    const std::string_view bytes = table.StoredRecord(recno);
    const bool deleted = !bytes.empty() && bytes.front() == '*';
    if (deleted != want->deleted) {
      table_findings.push_back(
          deleted ? TableFinding(recno, What::kDeletedOutside,
                                 "marked deleted, but no deletion is journaled")
                  : TableFinding(recno, What::kRestored,
                                 "active, but the journal deleted it (restored by another "
                                 "program)"));
    }
    const bool same =
        want->digest_valid && RecordDigest(bytes, want->digest_deleted, scratch) == want->digest;
    // An edited record's digest was taken by the program over what it found: a field changed
    // outside the program before an edit of another field shows only in the texts.
    if (same && !want->edited) continue;
    const std::string record(bytes);
    const std::map<std::string, std::string> texts = replay.Texts(recno);
    bool named = false;
    for (const FieldInfo& field : fields) {
      auto journaled = texts.find(field.name);
      if (journaled == texts.end()) continue;
      const std::string_view held = FieldTextInRecord(field, record, buffer);
      if (held == journaled->second) continue;
      table_findings.push_back(FieldFinding(recno, field.name, held, journaled->second));
      named = true;
    }
    if (!named && !same) {
      table_findings.push_back(
          TableFinding(recno, What::kBytesDiffer,
                       "its bytes differ from the journaled ones (the texts read the same)"));
    }
  }
  // The table and the journal of an append are flushed at once, so a crash can also keep the
  // last entry and lose its record.
  const bool lost_record = replay.last_kind() == audit_kind::kAppend &&
                           replay.last_record() == count + 1 && replay.highest() == count + 1;
  for (const auto& [recno, expected] : replay.beyond()) {
    if (!expected.journaled) continue;
    if (lost_record && recno == count + 1) {
      table_findings.push_back(TableFinding(recno, What::kLostInCrash,
                                            "journaled just before a crash, a power cut or a full "
                                            "disk, but the record never reached the table (not "
                                            "tampering)",
                                            Kind::kCrash));
      continue;
    }
    table_findings.push_back(TableFinding(
        recno, What::kMissing, "journaled, but missing from the table (the table was cut short)"));
  }
  // The header is checked only in a check of the whole table: a check of a moment runs on a
  // table the program has opened for writing, which wrote the header's count anew when it opened
  // it, and whose readings appended since change it (the header and the record are not written
  // at once).
  const std::optional<int64_t> stated =
      scope.records < 0 ? HeaderRecordCount(table_path) : std::nullopt;
  // A crash between a record and the header's new count leaves the count one off.
  if (stated && *stated != count && !(crash_record && *stated == count - 1) &&
      !(lost_record && *stated == count + 1)) {
    AuditFinding finding;
    finding.kind = Kind::kTable;
    finding.what = What::kRecordCount;
    finding.found_number = *stated;
    finding.expected_number = count;
    finding.message = "the header states " + std::to_string(*stated) + " records, the file holds " +
                      std::to_string(count) + " (the record count was changed by another program)";
    table_findings.push_back(std::move(finding));
  }
  progress.Finish();
  result.findings.insert(result.findings.end(), std::make_move_iterator(table_findings.begin()),
                         std::make_move_iterator(table_findings.end()));
  return result;
}

AuditFinding ChangedBeforeEditFinding(int64_t record, std::string_view field,
                                      const std::string& held, const std::string& journal_text,
                                      int64_t line) {
  AuditFinding finding = TableFinding(
      record, What::kChangedBeforeEdit,
      "field " + std::string(field) + ": changed outside the program before the edit at line " +
          std::to_string(line) + ": the edit found " + Quoted(held) + ", the journal had " +
          Quoted(journal_text));
  finding.field = field;
  finding.table_text = held;
  finding.journal_text = journal_text;
  finding.found_number = line;
  return finding;
}

AuditFindings::AuditFindings(std::vector<AuditFinding> findings) : findings_(std::move(findings)) {
  Index();
}

void AuditFindings::Index() {
  of_record_.clear();
  for (size_t at = 0; at < findings_.size(); ++at) {
    if (findings_[at].record > 0) of_record_.emplace(findings_[at].record, at);
  }
}

std::vector<const AuditFinding*> AuditFindings::Of(int64_t record, std::string_view field) const {
  std::vector<const AuditFinding*> found;
  if (of_record_.empty()) return found;
  const auto [first, last] = of_record_.equal_range(record);
  for (auto it = first; it != last; ++it) {
    const AuditFinding& finding = findings_[it->second];
    if (finding.field.empty() || finding.field == field) found.push_back(&finding);
  }
  // In the order of the check.
  std::sort(found.begin(), found.end());
  return found;
}

const std::string* AuditFindings::JournalText(int64_t record, std::string_view field) const {
  for (const AuditFinding* finding : Of(record, field)) {
    if (finding->what == What::kFieldDiffers && finding->field == field) {
      return &finding->journal_text;
    }
  }
  return nullptr;
}

void AuditFindings::NoteEdit(int64_t record, std::string_view field, const std::string& held,
                             const std::string& journal_text, int64_t line) {
  AuditFinding edit = ChangedBeforeEditFinding(record, field, held, journal_text, line);
  for (AuditFinding& finding : findings_) {
    if (finding.record == record && finding.field == field && finding.what == What::kFieldDiffers) {
      finding = std::move(edit);
      return;
    }
  }
  findings_.push_back(std::move(edit));
  Index();
}

}  // namespace ionlog

#include "log/audit/audit_verify.h"

#include <map>

#include "dbf/dbf_header.h"
#include "dbf/dbf_table.h"
#include "platform/byte_order.h"
#include "platform/file.h"
#include "platform/sha256.h"

namespace ionlog {
namespace {

using Kind = AuditFinding::Kind;

// Keys of a record entry that are not the record's fields.
bool IsRecordKey(std::string_view key) {
  return key == "record" || key == "sha256" || key == "deleted";
}

// What the journal says one record should be.
struct ExpectedRecord {
  std::string digest;
  std::map<std::string, std::string> fields;  // field name -> text
  bool deleted = false;
};

std::string Quoted(std::string_view text) { return "\"" + EscapeAuditText(text) + "\""; }

AuditFinding JournalFinding(const AuditLine& line, std::string message) {
  AuditFinding finding;
  finding.line = line.number;
  finding.message = "line " + std::to_string(line.number) + ": " + std::move(message);
  return finding;
}

AuditFinding TableFinding(int64_t record, std::string message, Kind kind = Kind::kTable) {
  AuditFinding finding;
  finding.kind = kind;
  finding.record = record;
  finding.message = "record " + std::to_string(record) + ": " + std::move(message);
  return finding;
}

// The records as the journal's entries leave them, with the findings of edits whose old text
// was not what the journal had.
std::map<int64_t, ExpectedRecord> ReplayJournal(const std::vector<AuditLine>& lines,
                                                std::vector<AuditFinding>& findings) {
  std::map<int64_t, ExpectedRecord> records;
  for (const AuditLine& line : lines) {
    if (!line.entry) continue;
    const AuditEntry& entry = *line.entry;
    const std::string_view kind = entry.kind;
    if (kind == audit_kind::kCreate || kind == audit_kind::kCopyOf) {
      records.clear();
      continue;
    }
    if (kind == audit_kind::kClear) {
      const int64_t last = entry.Number("records").value_or(0);
      for (auto& [recno, expected] : records) {
        if (recno <= last) expected.deleted = true;
      }
      continue;
    }
    const std::optional<int64_t> recno = entry.Number("record");
    if (!recno) continue;
    if (IsReadingKind(kind)) {
      ExpectedRecord expected;
      expected.digest = std::string(entry.Detail("sha256").value_or(""));
      expected.deleted = entry.Detail("deleted") == "1";
      for (const auto& [key, value] : entry.details) {
        if (!IsRecordKey(key)) expected.fields[key] = value;
      }
      records[*recno] = std::move(expected);
    } else if (kind == audit_kind::kLost) {
      records.erase(*recno);
    } else if (kind == audit_kind::kDelete) {
      if (auto it = records.find(*recno); it != records.end()) it->second.deleted = true;
    } else if (kind == audit_kind::kEdit) {
      auto it = records.find(*recno);
      const std::optional<std::string_view> field = entry.Detail("field");
      if (it == records.end() || !field) continue;
      ExpectedRecord& expected = it->second;
      const std::string old_text(entry.Detail("old").value_or(""));
      auto known = expected.fields.find(std::string(*field));
      if (known != expected.fields.end() && known->second != old_text) {
        AuditFinding finding = TableFinding(
            *recno, "field " + std::string(*field) +
                        ": changed outside the program before the edit at line " +
                        std::to_string(line.number) + ": the edit found " + Quoted(old_text) +
                        ", the journal had " + Quoted(known->second));
        finding.field = *field;
        finding.table_text = old_text;
        finding.journal_text = known->second;
        findings.push_back(std::move(finding));
      }
      expected.fields[std::string(*field)] = std::string(entry.Detail("new").value_or(""));
      expected.digest = std::string(entry.Detail("sha256").value_or(""));
    }
  }
  return records;
}

// The record count the header states (other programs trust it; this layer counts the file).
std::optional<int64_t> HeaderRecordCount(const std::string& table_path) {
  File file = File::Open(table_path, FileAccess::kReadOnly);
  if (!file.IsOpen()) return std::nullopt;
  unsigned char bytes[8];
  const std::optional<size_t> got = file.ReadAt(bytes, sizeof bytes, 0);
  if (!got || *got != sizeof bytes) return std::nullopt;
  return LoadU32Le(bytes + 4);
}

}  // namespace

std::vector<AuditFinding> VerifyAuditChain(const std::vector<AuditLine>& lines) {
  std::vector<AuditFinding> findings;
  std::string previous(kAuditGenesisHash);
  int64_t expected_seq = 1;
  for (size_t i = 0; i < lines.size(); ++i) {
    const AuditLine& line = lines[i];
    if (!line.entry) {
      const AuditLine* next = i + 1 < lines.size() ? &lines[i + 1] : nullptr;
      const bool acknowledged =
          next != nullptr && next->entry && next->entry->kind == audit_kind::kTorn &&
          next->entry->Number("bytes") == static_cast<int64_t>(line.text.size());
      if (acknowledged) continue;
      if (!line.ended) {
        AuditFinding finding =
            JournalFinding(line, "the last entry was cut short by a crash before it was complete");
        finding.kind = Kind::kCrash;
        findings.push_back(std::move(finding));
      } else {
        findings.push_back(JournalFinding(line, "not an entry (" + line.reason + ")"));
      }
      continue;
    }
    const AuditEntry& entry = *line.entry;
    if (entry.seq != expected_seq) {
      findings.push_back(
          JournalFinding(line, "entry " + std::to_string(entry.seq) + " where entry " +
                                   std::to_string(expected_seq) +
                                   " belongs (entries removed, reordered or inserted)"));
    } else {
      const std::string_view content = std::string_view(line.text).substr(0, line.text.rfind('\t'));
      if (ChainHash(previous, content) != entry.hash) {
        findings.push_back(JournalFinding(
            line, "entry " + std::to_string(entry.seq) +
                      " altered: its hash does not match its text and the entry before"));
      }
    }
    previous = entry.hash;
    expected_seq = entry.seq + 1;
  }
  return findings;
}

std::vector<AuditFinding> VerifyTableAgainstJournal(const std::string& table_path,
                                                    const std::vector<AuditLine>& lines) {
  std::vector<AuditFinding> findings;
  std::map<int64_t, ExpectedRecord> expected = ReplayJournal(lines, findings);
  const int64_t highest = HighestJournaledRecord(lines);

  DbfTable table;
  table.Open(table_path, OpenMode::kReadOnly);
  const int64_t count = table.RecordCount();
  const std::vector<FieldInfo>& fields = table.fields();
  FieldTextBuffer buffer;
  bool crash_record = false;
  for (int64_t recno = 1; recno <= count; ++recno) {
    auto it = expected.find(recno);
    if (it == expected.end()) {
      if (recno == count && recno == highest + 1) {
        crash_record = true;
        findings.push_back(TableFinding(
            recno,
            "appended just before a crash or power cut: its journal entry never reached the "
            "disk (not tampering)",
            Kind::kCrash));
      } else {
        findings.push_back(TableFinding(recno, "not in the journal (written by another program)"));
      }
      continue;
    }
    const ExpectedRecord& want = it->second;
    const bool deleted = table.IsDeleted(recno);
    if (deleted != want.deleted) {
      findings.push_back(TableFinding(
          recno, deleted ? "marked deleted, but no deletion is journaled"
                         : "active, but the journal deleted it (restored by another program)"));
    }
    if (deleted) continue;
    table.GoTo(recno);
    const std::string_view bytes = table.CurrentRecordBytes();
    if (Sha256Hex(bytes) == want.digest) continue;
    bool named = false;
    for (const FieldInfo& field : fields) {
      auto journaled = want.fields.find(field.name);
      if (journaled == want.fields.end()) continue;
      const std::string_view held = FieldTextInRecord(field, bytes, buffer);
      if (held == journaled->second) continue;
      AuditFinding finding =
          TableFinding(recno, "field " + field.name + ": the table holds " + Quoted(held) +
                                  ", the journal says " + Quoted(journaled->second));
      finding.field = field.name;
      finding.table_text = held;
      finding.journal_text = journaled->second;
      findings.push_back(std::move(finding));
      named = true;
    }
    if (!named) {
      findings.push_back(TableFinding(
          recno, "its bytes differ from the journaled ones (the texts read the same)"));
    }
  }
  // The table and the journal of an append are flushed at once, so a crash can also keep the
  // last entry and lose its record.
  const AuditLine* last = nullptr;
  for (const AuditLine& line : lines) {
    if (line.entry) last = &line;
  }
  const bool lost_record = last != nullptr && last->entry->kind == audit_kind::kAppend &&
                           last->entry->Number("record") == count + 1 && highest == count + 1;
  for (auto it = expected.upper_bound(count); it != expected.end(); ++it) {
    if (lost_record && it->first == count + 1) {
      findings.push_back(TableFinding(it->first,
                                      "journaled just before a crash, a power cut or a full "
                                      "disk, but the record never reached the table (not "
                                      "tampering)",
                                      Kind::kCrash));
      continue;
    }
    findings.push_back(
        TableFinding(it->first, "journaled, but missing from the table (the table was cut short)"));
  }
  const std::optional<int64_t> stated = HeaderRecordCount(table_path);
  // A crash between a record and the header's new count leaves the count one off.
  if (stated && *stated != count && !(crash_record && *stated == count - 1) &&
      !(lost_record && *stated == count + 1)) {
    AuditFinding finding;
    finding.message = "the header states " + std::to_string(*stated) + " records, the file holds " +
                      std::to_string(count) + " (the record count was changed by another program)";
    findings.push_back(std::move(finding));
    findings.back().kind = Kind::kTable;
  }
  return findings;
}

AuditVerification VerifyAuditTrail(const std::string& table_path) {
  AuditVerification result;
  AuditJournalText journal = ReadAuditJournal(AuditJournalPath(table_path));
  if (!journal.exists) return result;
  result.journal_exists = true;
  for (const AuditLine& line : journal.lines) result.entries += line.entry ? 1 : 0;
  result.findings = VerifyAuditChain(journal.lines);
  std::vector<AuditFinding> table = VerifyTableAgainstJournal(table_path, journal.lines);
  result.findings.insert(result.findings.end(), table.begin(), table.end());
  return result;
}

}  // namespace ionlog

// Arbitrary bytes as an audit journal: read line by line and its chain checked, its changes
// kept per record and listed as the history dialog lists them, without a crash or an overread. Any bytes escaped as a journal's cell must read back to the same bytes, and a
// parsed entry's texts must survive the same round trip.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "log/audit/audit_history.h"
#include "log/audit/audit_journal.h"
#include "log/audit/audit_trail.h"
#include "log/audit/audit_verify.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<ionlog::AuditLine> lines = ionlog::ParseAuditJournal(bytes);
  for (const ionlog::AuditLine& line : lines) {
    // The quick read of a head, which opening a journal uses, agrees with the whole parse.
    if (const std::optional<ionlog::AuditLineHead> head = ionlog::ScanAuditLine(line.text)) {
      Require(line.entry.has_value() && head->seq == line.entry->seq &&
              head->kind == line.entry->kind && head->hash == line.entry->hash &&
              head->record == line.entry->Number("record") &&
              head->records == line.entry->Number("records"));
    }
    if (!line.entry) continue;
    for (const auto& [key, value] : line.entry->details) {
      Require(ionlog::UnescapeAuditText(ionlog::EscapeAuditText(value)) == value);
    }
  }
  ionlog::VerifyAuditChain(lines);
  ionlog::HighestJournaledRecord(lines);
  ionlog::AuditHistory history;
  history.AddLines(lines);
  for (const ionlog::AuditEntry* change : history.ChangesOf({1, 2, 3})) {
    ionlog::AuditTimeText(change->time);
    ionlog::AuditKindTitle(change->kind);
  }
  ionlog::AuditEditsText(history.EditsOf(1, "VALUE"));
  // The list sees the same lines, and the same entry in each.
  const ionlog::AuditTrail trail = ionlog::AuditTrail::FromBytes(std::string(bytes));
  Require(trail.size() == lines.size());
  for (size_t i = 0; i < trail.size(); ++i) {
    std::string reason;
    Require(trail.Text(i) == lines[i].text);
    Require(trail.Entry(i, reason).has_value() == lines[i].entry.has_value());
    trail.Touches(i, 1);
  }
  Require(ionlog::UnescapeAuditText(ionlog::EscapeAuditText(bytes)) == std::string(bytes));
  return 0;
}

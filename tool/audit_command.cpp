// audit: the audit trail of a table. Lists its journal (as text or JSON Lines), or checks the
// journal's chain and the table against it.
#include <string>
#include <string_view>
#include <vector>

#include "log/audit/audit_verify.h"
#include "log/export/chunked_text.h"
#include "log/export/json_lines.h"
#include "platform/error.h"
#include "tool/commands.h"

namespace ionlog::tool {
namespace {

constexpr std::string_view kListUsage = "audit TABLE [--json]";
constexpr std::string_view kVerifyUsage = "audit --verify TABLE";

// Both modes end here when the journal does not exist. The message goes to standard error and the
// exit status is one of its own, so a script can tell "nothing to check" from a check that found
// something.
int NoJournal(const std::string& table) {
  PrintErr(
      "%s has no audit journal: it was made before the audit trail or without it, and "
      "nothing can be checked\n",
      table.c_str());
  return kExitNoJournal;
}

// Builds one JSON object on one line, with the keys in a fixed order and the details in the order
// the entry holds them.
void AppendJsonEntry(ChunkedText& out, const AuditEntry& entry) {
  out.append("{\"seq\":");
  out.append(std::to_string(entry.seq));
  // The cells point into the entry instead of copying its strings, so they are good only while the
  // entry lives.
  const std::pair<const char*, const std::string*> cells[] = {{"time", &entry.time},
                                                              {"computer", &entry.by.computer},
                                                              {"user", &entry.by.user},
                                                              {"program", &entry.by.program},
                                                              {"kind", &entry.kind}};
  for (const auto& [key, value] : cells) {
    out.append(",\"");
    out.append(key);
    out.append("\":");
    AppendJsonString(out, *value);
  }
  out.append(",\"details\":{");
  // The comma goes before every pair but the first: no details give {}, two give
  // {"a":"1","b":"2"}.
  bool first = true;
  for (const auto& [key, value] : entry.details) {
    if (!first) out.push_back(',');
    first = false;
    AppendJsonString(out, key);
    out.push_back(':');
    AppendJsonString(out, value);
  }
  out.append("},\"hash\":\"");
  // Unlike the other texts, the hash is written without JSON escaping, so it must hold no quote,
  // backslash or control character.
  out.append(entry.hash);
  out.append("\"}\n");
}

// Only lists and does not judge: a line that is not an entry is named on standard error and
// skipped, and the exit status stays kExitOk. The chain is checked by VerifyTrail.
int ListTrail(const std::string& table, bool json) {
  const AuditJournalText journal = ReadAuditJournal(AuditJournalPath(table));
  if (!journal.exists) return NoJournal(table);
  const TextSink write = [](std::string_view piece) { WriteOut(piece); };
  ChunkedText text(write);
  for (const AuditLine& line : journal.lines) {
    if (!line.entry) {
      PrintErr("line %lld: not an entry (%s)\n", static_cast<long long>(line.number),
               line.reason.c_str());
      continue;
    }
    if (json) {
      AppendJsonEntry(text, *line.entry);
    } else {
      // The entry as the journal holds it, without its hash.
      text.append(std::string_view(line.text).substr(0, line.text.rfind('\t')));
      text.push_back('\n');
    }
    text.EndRecord();
  }
  // Writes out what is still held after the last record; the end of the listing could be lost
  // without it.
  text.Flush();
  return kExitOk;
}

// Findings are the command's result, so they go to standard output; a single one is enough for
// kExitFailure.
int VerifyTrail(const std::string& table) {
  const AuditVerification result = VerifyAuditTrail(table);
  if (!result.journal_exists) return NoJournal(table);
  for (const AuditFinding& finding : result.findings) PrintOut("%s\n", finding.message.c_str());
  if (result.findings.empty()) {
    PrintOut("%lld entries: the chain is whole and the table is as its journal says\n",
             static_cast<long long>(result.entries));
    return kExitOk;
  }
  // One finding among 12 entries reads "1 finding in 12 entries", two read "2 findings in 12
  // entries".
  PrintOut("%zu %s in %lld entries\n", result.findings.size(),
           result.findings.size() == 1 ? "finding" : "findings",
           static_cast<long long>(result.entries));
  return kExitFailure;
}

}  // namespace

// Options may stand before or after the table. The whole command line is checked before the table
// or its journal is read.
int RunAudit(const std::vector<std::string>& args) {
  bool json = false;
  bool verify = false;
  std::vector<std::string> tables;
  for (const std::string& arg : args) {
    if (arg == "--json") {
      json = true;
    } else if (arg == "--verify") {
      verify = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" has size 1 and so is taken as a table name; "-x" is refused here.
      return UsageError(UnknownOption(arg), {kListUsage, kVerifyUsage});
    } else if (!tables.empty()) {
      return UsageError(UnexpectedArgument(arg), {kListUsage, kVerifyUsage});
    } else {
      tables.push_back(arg);
    }
  }
  if (tables.empty()) return UsageError(MissingArgument("TABLE"), {kListUsage, kVerifyUsage});
  if (json && verify) return UsageError("--json and --verify cannot be combined", {kVerifyUsage});
  try {
    return verify ? VerifyTrail(tables[0]) : ListTrail(tables[0], json);
  } catch (const Error& error) {
    return ReportTableFailure(tables[0], error);
  }
}

}  // namespace ionlog::tool

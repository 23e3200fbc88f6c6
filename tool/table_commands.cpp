// Table commands: info, dump and copy of dBase table files, of any fields (dump --json reads a
// log table). info and dump open the file read only, so that checking a file never changes it
// (not even its header date).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/program_names.h"
#include "dbf/dbf_copy.h"
#include "dbf/dbf_errors.h"
#include "dbf/dbf_table.h"
#include "log/audit/audit_record.h"
#include "log/export/chunked_text.h"
#include "log/export/json_lines.h"
#include "platform/error.h"
#include "tool/commands.h"

namespace ionlog::tool {
namespace {

// A wrong count of arguments for a command that takes exactly the `names` given.
int WrongArgumentCount(const std::vector<std::string>& args,
                       std::initializer_list<std::string_view> names, std::string_view usage) {
  if (args.size() < names.size()) {
    return UsageError(MissingArgument(names.begin()[args.size()]), {usage});
  }
  const std::string& extra = args[names.size()];
  return UsageError(extra.starts_with("-") ? UnknownOption(extra) : UnexpectedArgument(extra),
                    {usage});
}

// The bytes a dump writes as escapes.
constexpr std::array<bool, 256> kDumpEscapes = [] {
  std::array<bool, 256> escapes{};
  for (const unsigned char c : {'\\', '\n', '\r', '\t'}) escapes[c] = true;
  return escapes;
}();

// Whether one of the eight bytes of `word` may need an escape: one below 0x0E (which a line feed,
// a carriage return and a tab are) or a backslash. Exact whenever it says no.
bool MayNeedDumpEscape(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighs = 0x8080808080808080;
  const uint64_t below = (word - kOnes * 0x0E) & ~word & kHighs;
  const uint64_t others = word ^ (kOnes * static_cast<uint64_t>('\\'));
  const uint64_t backslash = (others - kOnes) & ~others & kHighs;
  return (below | backslash) != 0;
}

// The position of the first byte from `from` on that needs an escape, or npos: eight bytes at a
// time while they last, since a dump goes through every byte of every text.
size_t FirstToEscape(std::string_view text, size_t from) {
  size_t i = from;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (MayNeedDumpEscape(word)) break;
  }
  for (; i < text.size(); ++i) {
    if (kDumpEscapes[static_cast<unsigned char>(text[i])]) return i;
  }
  return std::string_view::npos;
}

// Appends a field's text to a dump's line with the characters that would break the line or its
// cells apart written as escapes: a backslash as \\, a line feed as \n, a carriage return as \r,
// a tab as \t. `at` is the first of them (FirstToEscape). Takes at most twice the text's bytes.
void AppendEscapedDumpText(ChunkedText::RecordRoom& line, std::string_view text, size_t at) {
  size_t plain = 0;  // the start of the bytes not yet appended
  for (; at != std::string_view::npos; at = FirstToEscape(text, plain)) {
    const char c = text[at];
    line.append(text.substr(plain, at - plain));
    line.push_back('\\');
    line.push_back(c == '\n' ? 'n' : c == '\r' ? 'r' : c == '\t' ? 't' : '\\');
    plain = at + 1;
  }
  line.append(text.substr(plain));
}

}  // namespace

int RunInfo(const std::vector<std::string>& args) {
  if (args.size() != 1) return WrongArgumentCount(args, {"TABLE"}, "info TABLE");
  try {
    DbfTable table;
    OpenTableToRead(table, args[0], TableUse::kAnyTable);
    const DbfHeader& header = table.header();
    PrintOut("version byte: 0x%02X\n", header.version_byte);
    PrintOut("level: %d\n", table.level());
    PrintOut("language byte: 0x%02X\n", header.language_byte);
    PrintOut("header date: %04d-%02d-%02d\n", header.date.year, header.date.month, header.date.day);
    PrintOut("record count: %lld\n", static_cast<long long>(table.RecordCount()));
    PrintOut("header length: %d\n", header.header_length);
    PrintOut("record length: %d\n", header.record_length);
    for (const FieldInfo& field : table.fields()) {
      PrintOut("field: %s %c %d %d\n", field.name.c_str(), field.type, field.length,
               field.decimals);
    }
  } catch (const Error& error) {
    return ReportTableFailure(args[0], error);
  }
  return kExitOk;
}

int RunDump(const std::vector<std::string>& args) {
  constexpr std::string_view kUsage = "dump TABLE [--json]";
  std::vector<std::string> paths;
  bool json = false;
  for (const std::string& arg : args) {
    if (arg == "--json") {
      json = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError(UnknownOption(arg), {kUsage});
    } else if (!paths.empty()) {
      return UsageError(UnexpectedArgument(arg), {kUsage});
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.empty()) return UsageError(MissingArgument("TABLE"), {kUsage});
  try {
    DbfTable table;
    // The JSON objects are the log's records; the tab-separated lines show any table's fields.
    OpenTableToRead(table, paths[0], json ? TableUse::kLogTable : TableUse::kAnyTable);
    const TextSink write = WriteOutOrThrow;
    const ProgressCallback progress = TerminalProgress("dump", /*to_stdout=*/true);
    if (json) {
      WriteJsonLines(table, write, progress);
      return kExitOk;
    }
    // The field names, then one line per active record: a tab after every field but the last,
    // which ends the line, so that a field's own line break, tab or backslash is escaped. Memory
    // stays one piece of text however large the table.
    const std::vector<FieldInfo>& fields = table.fields();
    FieldTextBuffer buffer;
    ProgressReporter reporter(&progress, table.RecordCount());
    ChunkedText text(write);
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) text.push_back('\t');
      text.append(fields[i].name);
    }
    text.push_back('\n');
    size_t longest_line = fields.size() + 1;  // the tabs and the line's end
    for (const FieldInfo& field : fields) {
      longest_line +=
          std::max(2 * static_cast<size_t>(field.length), sizeof(FieldTextBuffer::bytes));
    }
    // A number's text never needs an escape.
    std::vector<char> numeric;
    for (const FieldInfo& field : fields) numeric.push_back(IsNumericField(field));
    for (table.First(); !table.Eof(); table.Next()) {
      const std::string_view record = table.CurrentRecordBytes();
      {
        ChunkedText::RecordRoom line = text.Room(longest_line);
        for (size_t i = 0; i < fields.size(); ++i) {
          if (i > 0) line.push_back('\t');
          const std::string_view field = FieldTextInRecord(fields[i], record, buffer);
          const size_t escape = numeric[i] ? std::string_view::npos : FirstToEscape(field, 0);
          if (escape == std::string_view::npos) {
            line.append(field);
          } else {
            AppendEscapedDumpText(line, field, escape);
          }
        }
        line.push_back('\n');
      }
      text.EndRecord();
      reporter.Step(table.RecNo());
    }
    text.Flush();
    if (table.RecordCount() > 0) reporter.Finish();
  } catch (const Error& error) {
    return ReportTableFailure(paths[0], error);
  }
  return kExitOk;
}

AuditIdentity ToolAuditIdentity() {
  return CurrentAuditIdentity("ionlog-tool " + std::string(ProgramVersion()));
}

int RunCopy(const std::vector<std::string>& given) {
  constexpr std::string_view kUsage = "copy [--audit] SOURCE TARGET";
  std::vector<std::string> args;
  bool audit = false;
  for (const std::string& arg : given) {
    if (arg == "--audit" && !audit) {
      audit = true;
    } else {
      args.push_back(arg);
    }
  }
  if (args.size() != 2) return WrongArgumentCount(args, {"SOURCE", "TARGET"}, kUsage);
  try {
    DbfTable source;
    OpenTableToRead(source, args[0], TableUse::kAnyTable);
    // Into a temporary sibling renamed over the target when whole, as the program's Save does: a
    // copy that fails (a full disk) leaves an older table of that name as it was.
    CopyTableFile(source, args[1], TerminalProgress("copy"));
    if (audit || AuditJournalExists(args[0])) {
      JournalCopy(args[1], args[0], ToolAuditIdentity(), nullptr);
    }
  } catch (const Error& error) {
    return ReportTableFailure(args[0], error);
  }
  return kExitOk;
}

}  // namespace ionlog::tool

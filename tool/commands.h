#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "log/audit/audit_entry.h"
#include "platform/progress.h"

namespace ionlog {
class DbfTable;
}

namespace ionlog::tool {

// Exit statuses shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the operation failed; its message is on stderr
inline constexpr int kExitUsage =
    2;  // the command line was wrong; why, and a usage line, on stderr
inline constexpr int kExitNoJournal = 3;  // audit: the table has no audit journal

// Everything the tool prints goes through these, so that no output misses what
// WriteStandardStream does for a Windows console; they write at once, without a buffer.
// WriteOut is false when standard output took less of `text` (a full disk, a closed pipe).
bool WriteOut(std::string_view text);
void WriteErr(std::string_view text);
// As printf, to standard output or standard error.
#if defined(__MINGW32__)
#define IONLOG_TOOL_PRINTF [[gnu::format(__MINGW_PRINTF_FORMAT, 1, 2)]]
#else
#define IONLOG_TOOL_PRINTF [[gnu::format(printf, 1, 2)]]
#endif
IONLOG_TOOL_PRINTF void PrintOut(const char* format, ...);
IONLOG_TOOL_PRINTF void PrintErr(const char* format, ...);
#undef IONLOG_TOOL_PRINTF
// A sink for the text of a whole table: a piece that standard output does not take whole ends
// the command with the table layer's message of a failed write.
void WriteOutOrThrow(std::string_view piece);

// Writes the cells as one line to standard output, a tab between two cells; false when standard
// output took less of it.
bool PutLine(const std::vector<std::string>& cells);

// The width of the tool's help: no line of it is longer. One column less than a console's 80,
// because a line that fills every column makes a Windows console wrap, and the line's end then
// leaves an empty line after it.
inline constexpr size_t kHelpColumns = 79;

// `lead` and the usage line `usage` ("collect [--port NAME] ... TABLE"), ending in a line break;
// a usage longer than kHelpColumns continues on further lines, broken between its words but never
// within brackets, and indented to the word after the command's name.
std::string WrapUsage(std::string_view lead, std::string_view usage);

// A wrong command line: the reason on one line of stderr ("--unit: 99 is not between 0 and 16"),
// then "usage: ionlog-tool " and each of `usages`. Returns kExitUsage.
int UsageError(std::string_view reason, std::initializer_list<std::string_view> usages);

// The value of option `name` as a whole number in [min, max]; nothing when it is not, with the
// reason in `reason` ("--interval: 2 is not between 3 and 3600", "--from: x is not a whole
// number").
std::optional<int64_t> ParseNumberArgument(std::string_view name, std::string_view text,
                                           int64_t min, int64_t max, std::string& reason);

// The reasons the tool gives for a wrong command line, in one wording for every command.
std::string UnknownOption(std::string_view option);      // "unknown option --x"
std::string MissingValue(std::string_view option);       // "--port: the value is missing"
std::string GivenTwice(std::string_view option);         // "--port is given twice"
std::string UnexpectedArgument(std::string_view arg);    // "unexpected argument b.dbf"
std::string MissingArgument(std::string_view argument);  // "TABLE is missing"

// The system's reason for a file it refused, as a short line: "the file is in use by another
// program", "no permission", "no such folder", ...; empty when there is no reason.
std::string FileErrorReason(const std::error_code& cause);

// Prints the message of a failed operation to stderr and, when the system gave a reason for it
// (an ionlog::Error with a cause), that reason on a second line. Returns kExitFailure.
int ReportFailure(const std::exception& error);

// Prints the failure of a command that reads the table `table` (its name as given on the command
// line) as ReportFailure does, naming the table where the message is about it and the table
// layer's message does not name it already: a table that cannot be read ("big.dbf: Invalid DBF
// file."), or one that is not a log table ("other.dbf: Not a log table: the field NOTE is
// missing."). Messages about other files (an export's output) are printed as they are.
int ReportTableFailure(const std::string& table, const std::exception& error);

// What a command reads a table as: any dBase table (info, dump, copy, audit: by its own fields)
// or a log table (the exports, stats, dump --json, mirror: by the log's fields).
enum class TableUse { kAnyTable, kLogTable };
// Opens `path` read-only; for kLogTable a table whose fields are not the log table's is refused
// with NotALogTableError before it is read.
void OpenTableToRead(DbfTable& table, const std::string& path, TableUse use);

// The progress of a long walk for standard error: while it is a terminal, "COMMAND: 42%" on a
// line of its own that each change rewrites (after a CR) and the end wipes; otherwise an empty
// callback, so that a pipe or a file gets no byte more than without it. A command that prints
// its result (`to_stdout`) shows none either when that goes to the terminal as well, where the
// progress would break into its lines.
ProgressCallback TerminalProgress(std::string_view command, bool to_stdout = false);

// The computer, user and "ionlog-tool VERSION" that the tool's audit entries name.
AuditIdentity ToolAuditIdentity();

// Each command takes the arguments after its name.
int RunRequest(const std::vector<std::string>& args);
int RunDecode(const std::vector<std::string>& args);
int RunInfo(const std::vector<std::string>& args);
int RunDump(const std::vector<std::string>& args);
int RunCopy(const std::vector<std::string>& args);
int RunClipboard(const std::vector<std::string>& args);
int RunExport(const std::vector<std::string>& args);
int RunStats(const std::vector<std::string>& args);
int RunCollect(const std::vector<std::string>& args);
int RunMeter(const std::vector<std::string>& args);
int RunMirror(const std::vector<std::string>& args);
int RunAudit(const std::vector<std::string>& args);

}  // namespace ionlog::tool

// ionlog-tool: the command line over the core library, for scripting in the lab and for
// checking files by hand. Each command lives in a file of its own and is listed here, with the
// usage and description that `help` prints.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/program_names.h"
#include "platform/process.h"
#include "tool/commands.h"

namespace {

constexpr std::string_view kToolName = "ionlog-tool";

struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>& args);
  std::vector<const char*> usages;  // one line per form, without the program's name
  const char* description;          // one sentence or a few, line ends included
};

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"request",
       ionlog::tool::RunRequest,
       {"request CMD [PARAM]"},
       "Prints the 19-byte request frame of command CMD (1 to 5) with the parameter byte PARAM\n"
       "(0 to 255, default 0) as hex.\n"},
      {"decode",
       ionlog::tool::RunDecode,
       {"decode HEX..."},
       "Checks a measurement reply frame (hex pairs from its 40 start byte) and prints the\n"
       "record values it gives.\n"},
      {"info",
       ionlog::tool::RunInfo,
       {"info TABLE"},
       "Prints the header facts of a .dbf table and one line per field; the table is opened\n"
       "read-only.\n"},
      {"dump",
       ionlog::tool::RunDump,
       {"dump TABLE [--json]"},
       "Prints the active records of any .dbf table, tab-separated, as the program reads them,\n"
       "after a line of the field names; the table is opened read-only. A line break, carriage\n"
       "return, tab or backslash within a field is written as \\n, \\r, \\t or \\\\, so that\n"
       "every record is one line (clipboard prints them as they are). --json prints one JSON\n"
       "object per record of a log table instead (JSON Lines, escaped as JSON escapes texts;\n"
       "the keys are listed in the manual page).\n"},
      {"copy",
       ionlog::tool::RunCopy,
       {"copy [--audit] SOURCE TARGET"},
       "Copies the active records of SOURCE into a new table TARGET. With --audit, or when\n"
       "SOURCE has an audit journal, TARGET gets one that starts from SOURCE's.\n"},
      {"clipboard",
       ionlog::tool::RunClipboard,
       {"clipboard TABLE [--extended]"},
       "Prints the text that Copy puts on the clipboard (--extended: as in the extended view).\n"},
      {"export",
       ionlog::tool::RunExport,
       {"export TABLE OUT.xls|OUT.xlsx|OUT.csv [--extended]"},
       "Writes the file that Save writes: an Excel 2007+ workbook when OUT ends in .xlsx (the\n"
       "records past a sheet's 1,048,575 on further sheets), CSV for analysis (UTF-8,\n"
       "comma-separated, every column, numbers with a point and both clocks as ISO 8601) when\n"
       "it ends in .csv, the SpreadsheetML workbook (one sheet) otherwise.\n"},
      {"stats",
       ionlog::tool::RunStats,
       {"stats TABLE [--from N] [--to N] [--rounded]",
        "stats TABLE [--first K] [--last K] [--rounded]", "stats TABLE [--tail K] [--rounded]"},
       "Prints tab-separated statistics of the readings, one line per channel and unit: count,\n"
       "mean, sample standard deviation, minimum and maximum with their record numbers N, first\n"
       "and last value, and the drift per hour by least squares against the computer's clock.\n"
       "--from and --to select by the running number N that each record stores: N starts again\n"
       "at 1 after 99999, so in a larger table one N names several records and all of them\n"
       "count. --first and --last select by position instead: the active records (not marked\n"
       "deleted) counted from 1 in table order, --first K from position K on, --last K up to\n"
       "position K (--last 5 is the first five); a position past the last active record is a\n"
       "wrong command line. --tail K takes the last K active records, all of them when the\n"
       "table has fewer. The kinds of range cannot be mixed; values that are not numbers are\n"
       "left out. The table is opened read-only and must be a log table. Every digit is\n"
       "printed unless --rounded asks for the chart window's form: mean, extremes, first and\n"
       "last with one decimal more than the readings have, the deviation and the drift to two\n"
       "significant digits.\n"},
      {"collect",
       ionlog::tool::RunCollect,
       {"collect [--port NAME] [--interval SECONDS] [--count N] [--json] [--virtual-time] "
        "[--audit] [--mirror SERVICE] [--mirror-wait SECONDS] TABLE"},
       "Logs the meter into TABLE (created if missing) with the program's own worker, one\n"
       "reading per interval (3 to 3600 s, default 3), printing each record as it is logged\n"
       "(--json: as a JSON object, as dump --json prints it); stops after N records or on\n"
       "Ctrl+C. Without --port, the first serial port of the system. When the port cannot be\n"
       "opened, a TABLE this run created is removed again. A meter that gives no reading for\n"
       "three intervals is named once on standard error (\"no reply from the meter on ttyS0\n"
       "since 10:15:03\", the computer's time of the last reading, or without \"since\" when\n"
       "none came yet); collect keeps asking it and says \"the meter on ttyS0 answers again\"\n"
       "with the next reading. --audit journals every change in TABLE.audit beside it (a\n"
       "TABLE whose journal exists is journaled without it).\n"
       "--mirror copies every record into the PostgreSQL database of the libpq service SERVICE\n"
       "(pg_service.conf; the password only from the password file .pgpass) from a thread of\n"
       "its own and reports the link on standard error; at the end it waits up to --mirror-wait\n"
       "seconds (default 30) for records still on their way. With the trail, the journal's\n"
       "entries go to the database too.\n"},
      {"audit",
       ionlog::tool::RunAudit,
       {"audit TABLE [--json]", "audit --verify TABLE"},
       "Prints the audit trail of TABLE, one line per entry of its journal TABLE.audit as the\n"
       "journal holds it without the hash (--json: one JSON object per entry). --verify checks\n"
       "the journal's chain of hashes and the table against it, prints one line per finding\n"
       "and exits with status 1 on any; a reading appended just before a crash, whose entry\n"
       "never reached the disk, is named as such. A table without a journal gives status 3.\n"},
      {"mirror",
       ionlog::tool::RunMirror,
       {"mirror TABLE --service NAME", "mirror TABLE --connection CONNINFO"},
       "Sends the records of TABLE that the PostgreSQL database lacks or holds with other\n"
       "content (a backfill that can be repeated) and prints the number of records and of\n"
       "records sent. The database is named by a libpq service or a connection string without\n"
       "password; the password comes from the password file .pgpass only. The table is opened\n"
       "read-only. A TABLE with an audit journal has the journal's entries that the database\n"
       "lacks sent too, and the numbers of entries and of entries sent printed after.\n"},
      {"meter",
       ionlog::tool::RunMeter,
       {"meter info --port NAME [--virtual-time]",
        "meter set --port NAME [--mode POS] [--unit CODE] [--channel N] [--virtual-time]"},
       "info reads the meter's set-up and prints its factory number, its modes with their\n"
       "positions, and the current mode, unit and channel. set selects the mode at list\n"
       "position POS (0 to 43), the unit CODE (0 to 16) and the channel N (1 to 5), each only\n"
       "when given and in that order, then prints the set-up the meter reports; a part the meter\n"
       "kept (a unit the mode does not offer, say) is named on standard error and the exit\n"
       "status is 1. Both use the program's own worker; exit status 1 when the meter gives no\n"
       "usable answer, with the reason on standard error: no answer within the worker's six\n"
       "passes, or a mode count, mode position or channel out of range.\n"},
  };
  return commands;
}

const Command* FindCommand(std::string_view name) {
  for (const Command& command : Commands()) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

// The short list on a wrong command line (stderr), after the reason.
void PrintUsage(const std::string& reason) {
  std::fprintf(stderr, "%s\n", reason.c_str());
  std::fputs("usage: ionlog-tool COMMAND [ARGS]\ncommands:\n", stderr);
  for (const Command& command : Commands()) {
    for (const char* usage : command.usages) std::fprintf(stderr, "  ionlog-tool %s\n", usage);
  }
}

// --help: usage lines first, then what the tool is, then its commands and options (the layout
// help2man reads).
void PrintHelp() {
  std::fputs(
      "Usage: ionlog-tool COMMAND [ARGS]\n"
      "  or:  ionlog-tool help [COMMAND]\n"
      "  or:  ionlog-tool --help | --version\n"
      "The command line over IonLog's core: the meter's frames, its set-up and unattended\n"
      "logging with the program's own worker, and the log tables and their exports, for\n"
      "scripting in the lab and for checking frames and files by hand.\n"
      "\n"
      "Commands:\n",
      stdout);
  for (const Command& command : Commands()) {
    for (const char* usage : command.usages) std::printf("  %s\n", usage);
  }
  std::fputs(
      "\n"
      "Options:\n"
      "  -h, --help  print this help and exit\n"
      "  --version   print the version and exit\n"
      "\n"
      "The port SIM is a simulated meter; --virtual-time (SIM only) runs it without waiting.\n"
      "`ionlog-tool help COMMAND` describes one command.\n"
      "\n"
      "info, dump, copy and audit take any .dbf table. clipboard, export, stats, collect, mirror\n"
      "and dump --json take a log table: a table that lacks one of its fields (N, NDEV, MODE\n"
      "and CHAN numeric, UNIT, ION, VALUE, T, DEV_TIME, DEV_DATE, TIME, DATE and NOTE text) is\n"
      "refused with status 1, and nothing is written into it or beside it.\n"
      "\n"
      "Exit status: 0 on success, 1 when the operation failed (message on standard error, and\n"
      "the system's reason on a second line when it gave one; a message about a table that\n"
      "cannot be read starts with its name as given, \"big.dbf: Invalid DBF file.\", unless it\n"
      "names it already), 2 on a wrong command line (the reason, then the usage, on standard\n"
      "error), 3 when audit finds no journal.\n",
      stdout);
}

int PrintCommandHelp(const std::vector<std::string>& args) {
  const Command* command = args.size() == 1 ? FindCommand(args[0]) : nullptr;
  if (command == nullptr) {
    return ionlog::tool::UsageError(
        args.size() == 1 ? "unknown command " + args[0] : ionlog::tool::UnexpectedArgument(args[1]),
        {"help [COMMAND]"});
  }
  const char* prefix = "Usage: ";
  for (const char* usage : command->usages) {
    std::printf("%sionlog-tool %s\n", prefix, usage);
    prefix = "  or:  ";
  }
  std::fputs(command->description, stdout);
  return ionlog::tool::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  // Files named on the command line may hold any letters, and what the tool prints must be the
  // same bytes on every system.
  const std::vector<std::string> args = ionlog::ProgramArguments(argc, argv);
  ionlog::UseBinaryStandardStreams();
  if (args.empty()) {
    PrintUsage("no command given");
    return ionlog::tool::kExitUsage;
  }
  const std::string& first = args.front();
  if (first == "--help" || first == "-h" || (first == "help" && args.size() == 1)) {
    PrintHelp();
    return ionlog::tool::kExitOk;
  }
  if (first == "help") return PrintCommandHelp({args.begin() + 1, args.end()});
  if (first == "--version" && args.size() == 1) {
    std::fputs(ionlog::VersionText(kToolName).c_str(), stdout);
    return ionlog::tool::kExitOk;
  }
  if (const Command* command = FindCommand(first)) {
    return command->run({args.begin() + 1, args.end()});
  }
  if (first == "--version") {
    PrintUsage(ionlog::tool::UnexpectedArgument(args[1]));
  } else if (first.starts_with("-")) {
    PrintUsage(ionlog::tool::UnknownOption(first));
  } else {
    PrintUsage("unknown command " + first);
  }
  return ionlog::tool::kExitUsage;
}

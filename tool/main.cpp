// ionlog-tool: the command line over the core library, for scripting in the lab and for
// checking files by hand. Each command lives in a file of its own and is listed here, with the
// usage and description that `help` prints.
#include <string>
#include <string_view>
#include <vector>

#include "app/program_names.h"
#include "platform/process.h"
#include "tool/commands.h"

namespace {

// Dispatches the command line: the first argument selects either the built-in help and version
// output or an entry of one command table, whose function gets the remaining arguments and whose
// return value becomes the exit status. The same table feeds the short usage list, the full help
// and the help of one command, so a new entry appears in all of them. Requested help goes to
// standard output with status 0; a first argument that matches nothing gets its reason and the
// usage list on standard error with status 2. The standard streams are switched to binary before
// anything is printed.
constexpr std::string_view kToolName = "ionlog-tool";

// One row of the command table. The texts are string literals, so the pointers stay valid for the
// whole run, and run returns the exit status that main passes on unchanged.
struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>& args);
  // Each form has to start with the command's name: the leads put before it end with the program's
  // name or with blanks, and WrapUsage indents continuation lines to the word after the command's
  // name.
  std::vector<const char*> usages;  // one line per form, without the program's name
  // Printed as it stands, without WrapUsage, so its line breaks must be set by hand to keep within
  // kHelpColumns, and the last line needs its own line break.
  const char* description;          // one sentence or a few, line ends included
};

// The table is built on the first call and never changes afterwards, so references and pointers
// into it stay valid until the program ends. The order of the entries is the order in which the
// usage list and the help show them; lookup by name does not depend on it.
const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"request",
       ionlog::tool::RunRequest,
       {"request CMD [PARAM]"},
       "Prints the 19-byte request frame of command CMD (1 to 5) with the parameter\n"
       "byte PARAM (0 to 255, default 0) as hex.\n"},
      {"decode",
       ionlog::tool::RunDecode,
       {"decode HEX..."},
       "Checks a measurement reply frame (hex pairs from its 40 start byte) and prints\n"
       "the record values it gives.\n"},
      {"info",
       ionlog::tool::RunInfo,
       {"info TABLE"},
       "Prints the header facts of a .dbf table and one line per field; the table is\n"
       "opened read-only.\n"},
      {"dump",
       ionlog::tool::RunDump,
       {"dump TABLE [--json]"},
       "Prints the active records of any .dbf table, tab-separated, as the program\n"
       "reads them, after a line of the field names; the table is opened read-only. A\n"
       "line break, carriage return, tab or backslash within a field is written as \\n,\n"
       "\\r, \\t or \\\\, so that every record is one line (clipboard prints them as they\n"
       "are). --json prints one JSON object per record of a log table instead (JSON\n"
       "Lines, escaped as JSON escapes texts; the keys are listed in the manual page).\n"},
      {"copy",
       ionlog::tool::RunCopy,
       {"copy [--audit] SOURCE TARGET"},
       "Copies the active records of SOURCE into a new table TARGET. With --audit, or\n"
       "when SOURCE has an audit journal, TARGET gets one that starts from SOURCE's.\n"},
      {"clipboard",
       ionlog::tool::RunClipboard,
       {"clipboard TABLE [--extended]"},
       "Prints the text that Copy puts on the clipboard (--extended: as in the extended\n"
       "view).\n"},
      {"export",
       ionlog::tool::RunExport,
       {"export TABLE OUT.xls|OUT.xlsx|OUT.csv [--extended]"},
       "Writes the file that Save writes: an Excel 2007+ workbook when OUT ends in\n"
       ".xlsx (the records past a sheet's 1,048,575 on further sheets), CSV for\n"
       "analysis (UTF-8, comma-separated, every column, numbers with a point and both\n"
       "clocks as ISO 8601) when it ends in .csv, the SpreadsheetML workbook (one\n"
       "sheet) otherwise.\n"},
      {"stats",
       ionlog::tool::RunStats,
       {"stats TABLE [--from N] [--to N] [--rounded]",
        "stats TABLE [--first K] [--last K] [--rounded]", "stats TABLE [--tail K] [--rounded]"},
       "Prints tab-separated statistics of the readings, one line per channel and unit:\n"
       "count, mean, sample standard deviation, minimum and maximum with their record\n"
       "numbers N, first and last value, and the drift per hour by least squares\n"
       "against the computer's clock. --from and --to select by the running number N\n"
       "that each record stores: N starts again at 1 after 99999, so in a larger table\n"
       "one N names several records and all of them count.\n"
       "--first and --last select by position instead: the active records (not marked\n"
       "deleted) counted from 1 in table order, --first K from position K on, --last K\n"
       "up to position K (--last 5 is the first five); a position past the last active\n"
       "record is a wrong command line.\n"
       "--tail K takes the last K active records, all of them when the table has fewer.\n"
       "The kinds of range cannot be mixed; values that are not numbers are left out.\n"
       "The table is opened read-only and must be a log table. Every digit is printed\n"
       "unless --rounded asks for the chart window's form: mean, extremes, first and\n"
       "last with one decimal more than the readings have, the deviation and the drift\n"
       "to two significant digits.\n"},
      {"collect",
       ionlog::tool::RunCollect,
       {"collect [--port NAME] [--interval SECONDS] [--count N] [--json] [--virtual-time] "
        "[--audit] [--mirror SERVICE] [--mirror-wait SECONDS] TABLE"},
       "Logs the meter into TABLE (created if missing) with the program's own worker,\n"
       "one reading per interval (3 to 3600 s, default 3), printing each record as it\n"
       "is logged (--json: as a JSON object, as dump --json prints it); stops after N\n"
       "records or on Ctrl+C. Without --port, the first serial port of the system. When\n"
       "the port cannot be opened, a TABLE this run created is removed again. A meter\n"
       "that gives no reading for three intervals is named once on standard error (\"no\n"
       "reply from the meter on ttyS0 since 10:15:03\", the computer's time of the last\n"
       "reading, or without \"since\" when none came yet); collect keeps asking it and\n"
       "says \"the meter on ttyS0 answers again\" with the next reading. --audit journals\n"
       "every change in TABLE.audit beside it (a TABLE whose journal exists is\n"
       "journaled without it).\n"
       "--mirror copies every record into the PostgreSQL database of the libpq service\n"
       "SERVICE (pg_service.conf; the password only from the password file .pgpass)\n"
       "from a thread of its own and reports the link on standard error; at the end it\n"
       "waits up to --mirror-wait seconds (default 30) for records still on their way.\n"
       "With the trail, the journal's entries go to the database too.\n"},
      {"audit",
       ionlog::tool::RunAudit,
       {"audit TABLE [--json]", "audit --verify TABLE"},
       "Prints the audit trail of TABLE, one line per entry of its journal TABLE.audit\n"
       "as the journal holds it without the hash (--json: one JSON object per entry).\n"
       "--verify checks the journal's chain of hashes and the table against it, prints\n"
       "one line per finding and exits with status 1 on any; a reading appended just\n"
       "before a crash, whose entry never reached the disk, is named as such. A table\n"
       "without a journal gives status 3.\n"},
      {"mirror",
       ionlog::tool::RunMirror,
       {"mirror TABLE --service NAME", "mirror TABLE --connection CONNINFO"},
       "Sends the records of TABLE that the PostgreSQL database lacks or holds with\n"
       "other content (a backfill that can be repeated) and prints the number of\n"
       "records and of records sent. The database is named by a libpq service or a\n"
       "connection string without password; the password comes from the password file\n"
       ".pgpass only. The table is opened read-only. A TABLE with an audit journal has\n"
       "the journal's entries that the database lacks sent too, and the numbers of\n"
       "entries and of entries sent printed after.\n"},
      {"meter",
       ionlog::tool::RunMeter,
       {"meter info --port NAME [--virtual-time]",
        "meter set --port NAME [--mode POS] [--unit CODE] [--channel N] [--virtual-time]"},
       "info reads the meter's set-up and prints its factory number, its modes with\n"
       "their positions, and the current mode, unit and channel. set selects the mode\n"
       "at list position POS (0 to 43), the unit CODE (0 to 16) and the channel N (1 to\n"
       "5), each only when given and in that order, then prints the set-up the meter\n"
       "reports; a part the meter kept (a unit the mode does not offer, say) is named\n"
       "on standard error and the exit status is 1. Both use the program's own worker;\n"
       "exit status 1 when the meter gives no usable answer, with the reason on\n"
       "standard error: no answer within the worker's six passes, or a mode count, mode\n"
       "position or channel out of range.\n"},
  };
  return commands;
}

// Compares the whole name, case included, so "Info" or "inf" does not match "info". Returns
// nullptr for an unknown name, which callers must test; the pointer otherwise refers to the static
// table and is not to be freed.
const Command* FindCommand(std::string_view name) {
  for (const Command& command : Commands()) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

// The short list on a wrong command line (stderr), after the reason.
void PrintUsage(const std::string& reason) {
  // The reason comes without a line break, which is added here. The text is gathered first and
  // written in one call, since WriteErr has no buffer.
  std::string text = reason + "\nusage: ionlog-tool COMMAND [ARGS]\ncommands:\n";
  for (const Command& command : Commands()) {
    // A command with several forms gets an entry for each: stats has three, so three entries start
    // with "ionlog-tool stats". WrapUsage ends each with a line break, so none is added here.
    for (const char* usage : command.usages)
      text += ionlog::tool::WrapUsage("  ionlog-tool ", usage);
  }
  ionlog::tool::WriteErr(text);
}

// --help: usage lines first, then what the tool is, then its commands and options (the layout
// help2man reads). Every line fits the help's width, as the descriptions above do.
void PrintHelp() {
  std::string text =
      "Usage: ionlog-tool COMMAND [ARGS]\n"
      "  or:  ionlog-tool help [COMMAND]\n"
      "  or:  ionlog-tool --help | --version\n"
      "The command line over IonLog's core: the meter's frames, its set-up and\n"
      "unattended logging with the program's own worker, and the log tables and their\n"
      "exports, for scripting in the lab and for checking frames and files by hand.\n"
      "\n"
      "Commands:\n";
  for (const Command& command : Commands()) {
    // The lead is two blanks here, without the program's name that PrintUsage repeats, which
    // leaves more of the line's width to the usage.
    for (const char* usage : command.usages) text += ionlog::tool::WrapUsage("  ", usage);
  }
  // Fixed text that does not pass through WrapUsage. The commands, field names and exit statuses
  // it lists are written out by hand, so a change to any of them has to be made here as well.
  text +=
      "\n"
      "Options:\n"
      "  -h, --help  print this help and exit\n"
      "  --version   print the version and exit\n"
      "\n"
      "The port SIM is a simulated meter; --virtual-time (SIM only) runs it without\n"
      "waiting. `ionlog-tool help COMMAND` describes one command.\n"
      "\n"
      "info, dump, copy and audit take any .dbf table. clipboard, export, stats,\n"
      "collect, mirror and dump --json take a log table: a table that lacks one of its\n"
      "fields (N, NDEV, MODE and CHAN numeric, UNIT, ION, VALUE, T, DEV_TIME,\n"
      "DEV_DATE, TIME, DATE and NOTE text) is refused with status 1, and nothing is\n"
      "written into it or beside it.\n"
      "\n"
      "Exit status: 0 on success, 1 when the operation failed (message on standard\n"
      "error, and the system's reason on a second line when it gave one; a message\n"
      "about a table that cannot be read starts with its name as given,\n"
      "\"big.dbf: Invalid DBF file.\", unless it names it already), 2 on a wrong\n"
      "command line (the reason, then the usage, on standard error), 3 when audit\n"
      "finds no journal.\n";
  ionlog::tool::WriteOut(text);
}

// Takes the arguments after "help" and needs at least one: with an empty vector the error path
// would read args[1] out of range. main keeps to this by sending a bare "help" to PrintHelp.
int PrintCommandHelp(const std::vector<std::string>& args) {
  // nullptr stands for two errors, an unknown name and too many arguments, which the argument
  // count tells apart below: "help foo" gives "unknown command foo", "help info x" gives
  // "unexpected argument x".
  const Command* command = args.size() == 1 ? FindCommand(args[0]) : nullptr;
  if (command == nullptr) {
    return ionlog::tool::UsageError(
        args.size() == 1 ? "unknown command " + args[0] : ionlog::tool::UnexpectedArgument(args[1]),
        {"help [COMMAND]"});
  }
  std::string text;
  // Both leads are 19 characters long, so the command names of a command's several forms line up
  // under each other.
  const char* lead = "Usage: ionlog-tool ";
  for (const char* usage : command->usages) {
    text += ionlog::tool::WrapUsage(lead, usage);
    lead = "  or:  ionlog-tool ";
  }
  text += command->description;
  ionlog::tool::WriteOut(text);
  return ionlog::tool::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  // Files named on the command line may hold any letters, and what the tool prints must be the
  // same bytes on every system.
  const std::vector<std::string> args = ionlog::ProgramArguments(argc, argv);
  // Has to run before the first output, because text already written in another mode would not be
  // changed by it.
  ionlog::UseBinaryStandardStreams();
  // Checked first because front() on an empty vector is undefined.
  if (args.empty()) {
    PrintUsage("no command given");
    return ionlog::tool::kExitUsage;
  }
  const std::string& first = args.front();
  // Arguments after --help or -h are ignored, while "help" with a further argument goes on to the
  // help of one command. Just the first argument is looked at, so in "info --help" the option is
  // passed to info.
  if (first == "--help" || first == "-h" || (first == "help" && args.size() == 1)) {
    PrintHelp();
    return ionlog::tool::kExitOk;
  }
  if (first == "help") return PrintCommandHelp({args.begin() + 1, args.end()});
  // With a further argument --version is not handled here; it matches no command name and reaches
  // the error branch below.
  if (first == "--version" && args.size() == 1) {
    ionlog::tool::WriteOut(ionlog::VersionText(kToolName));
    return ionlog::tool::kExitOk;
  }
  if (const Command* command = FindCommand(first)) {
    // The two iterators select the vector's range constructor, copying everything after the
    // command's name; a command given alone gets an empty vector and has to report its missing
    // arguments itself.
    return command->run({args.begin() + 1, args.end()});
  }
  // args[1] exists here, since --version alone has already returned: "--version x" gives
  // "unexpected argument x". This test must precede the one for a leading "-", which would call
  // --version an unknown option.
  if (first == "--version") {
    PrintUsage(ionlog::tool::UnexpectedArgument(args[1]));
  } else if (first.starts_with("-")) {
    PrintUsage(ionlog::tool::UnknownOption(first));
  } else {
    PrintUsage("unknown command " + first);
  }
  return ionlog::tool::kExitUsage;
}

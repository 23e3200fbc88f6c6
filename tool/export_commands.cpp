// Export commands: clipboard prints the text the Copy button puts on the clipboard, export
// writes the file that Save writes (.xlsx or .csv when OUT ends so, SpreadsheetML otherwise),
// both with the grid's designed columns. The table is
// opened read only, so that an export never changes it, and only when it is a log table.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/dbf_errors.h"
#include "dbf/dbf_table.h"
#include "log/export/export_format.h"
#include "log/export/grid_export.h"
#include "platform/error.h"
#include "tool/commands.h"

namespace ionlog::tool {
namespace {

constexpr char kExtendedOption[] = "--extended";

struct ExportArgs {
  std::vector<std::string> paths;
  bool extended = false;
};

// Positional arguments (named `names`) and the view option, or nullopt and the reason on an
// unknown option or a wrong count.
std::optional<ExportArgs> ParseArgs(const std::vector<std::string>& args,
                                    std::initializer_list<std::string_view> names,
                                    std::string& reason) {
  ExportArgs parsed;
  for (const std::string& arg : args) {
    if (arg == kExtendedOption) {
      parsed.extended = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      reason = UnknownOption(arg);
      return std::nullopt;
    } else if (parsed.paths.size() == names.size()) {
      reason = UnexpectedArgument(arg);
      return std::nullopt;
    } else {
      parsed.paths.push_back(arg);
    }
  }
  if (parsed.paths.size() < names.size()) {
    reason = MissingArgument(names.begin()[parsed.paths.size()]);
    return std::nullopt;
  }
  return parsed;
}

}  // namespace

int RunClipboard(const std::vector<std::string>& args) {
  std::string reason;
  const std::optional<ExportArgs> parsed = ParseArgs(args, {"TABLE"}, reason);
  if (!parsed) return UsageError(reason, {"clipboard TABLE [--extended]"});
  try {
    DbfTable table;
    OpenTableToRead(table, parsed->paths[0], TableUse::kLogTable);
    WriteCopyGridText(DesignColumns(parsed->extended), table, WriteOutOrThrow,
                      TerminalProgress("clipboard", /*to_stdout=*/true));
  } catch (const Error& error) {
    return ReportTableFailure(parsed->paths[0], error);
  }
  return kExitOk;
}

int RunExport(const std::vector<std::string>& args) {
  std::string reason;
  const std::optional<ExportArgs> parsed = ParseArgs(args, {"TABLE", "OUT"}, reason);
  if (!parsed) return UsageError(reason, {"export TABLE OUT.xls|OUT.xlsx|OUT.csv [--extended]"});
  try {
    DbfTable table;
    OpenTableToRead(table, parsed->paths[0], TableUse::kLogTable);
    const std::string& out = parsed->paths[1];
    const std::vector<ExportColumn> columns = DesignColumns(parsed->extended);
    const ProgressCallback progress = TerminalProgress("export");
    const bool written = ExportFormatOfPath(out).write(out, columns, table, progress);
    if (!written) WriteErr("The table holds no records: nothing written.\n");
  } catch (const Error& error) {
    return ReportTableFailure(parsed->paths[0], error);
  }
  return kExitOk;
}

}  // namespace ionlog::tool

// stats: the statistics of every series of readings (one per channel and unit) of a log table,
// over all its records or a range of record numbers; the table is opened read-only.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "dbf/dbf_table.h"
#include "log/reading_series.h"
#include "log/series_statistics.h"
#include "log/statistics_text.h"
#include "platform/error.h"
#include "platform/parse.h"
#include "tool/commands.h"

namespace ionlog::tool {
namespace {

constexpr const char* kUsage = "stats TABLE [--from N] [--to N]";

int Usage() {
  std::fprintf(stderr, "usage: ionlog-tool %s\n", kUsage);
  return kExitUsage;
}

// Reads TABLE, --from N and --to N (each at most once); false on a wrong command line.
bool ParseArgs(const std::vector<std::string>& args, std::string& path, RecordRange& range) {
  bool have_path = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--from" || arg == "--to") {
      std::optional<int64_t>& end = arg == "--from" ? range.from : range.to;
      if (end || i + 1 == args.size()) return false;
      end = ParseWholeNumber(args[++i]);
      if (!end) return false;
    } else if (!have_path && !arg.starts_with("--")) {
      path = arg;
      have_path = true;
    } else {
      return false;
    }
  }
  return have_path && !(range.from && range.to && *range.from > *range.to);
}

}  // namespace

int RunStats(const std::vector<std::string>& args) {
  std::string path;
  RecordRange range;
  if (!ParseArgs(args, path, range)) return Usage();
  try {
    DbfTable table;
    table.Open(path, OpenMode::kReadOnly);
    const ReadingSeriesSet set = ReadingSeriesSet::FromTable(table);
    PutLine({"CHAN", "UNIT", "COUNT", "MEAN", "SD", "MIN", "N_MIN", "MAX", "N_MAX", "FIRST", "LAST",
             "DRIFT_PER_HOUR"});
    for (const ReadingSeries& series : set.series()) {
      PutLine(StatisticsTexts(series, ComputeSeriesStatistics(series, range)));
    }
  } catch (const Error& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return kExitFailure;
  }
  return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
}

}  // namespace ionlog::tool

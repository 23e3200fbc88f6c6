// stats: the statistics of every series of readings (one per channel and unit) of a log table,
// over all its records, a range of running numbers N, a range of places among the active records
// or the last active records; the table is opened read-only.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dbf/dbf_table.h"
#include "log/series/reading_series.h"
#include "log/series/series_statistics.h"
#include "log/series/statistics_text.h"
#include "platform/error.h"
#include "platform/parse.h"
#include "tool/commands.h"

namespace ionlog::tool {
namespace {

constexpr const char* kNumbersUsage = "stats TABLE [--from N] [--to N] [--rounded]";
constexpr const char* kPlacesUsage = "stats TABLE [--first K] [--last K] [--rounded]";
constexpr const char* kTailUsage = "stats TABLE [--tail K] [--rounded]";

struct StatsArgs {
  std::string path;
  RecordRange numbers;                 // --from, --to: running numbers N
  std::optional<int64_t> first, last;  // --first, --last: places among the active records
  std::optional<int64_t> tail;         // --tail: how many of the last active records
  bool rounded = false;                // --rounded: as the chart window shows them
};

// Reads TABLE and the range options (each at most once, one kind of range only); nothing and
// the reason on a wrong command line.
std::optional<StatsArgs> ParseArgs(const std::vector<std::string>& args, std::string& reason) {
  StatsArgs parsed;
  bool have_path = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::optional<int64_t>* end = arg == "--from"    ? &parsed.numbers.from
                                  : arg == "--to"    ? &parsed.numbers.to
                                  : arg == "--first" ? &parsed.first
                                  : arg == "--last"  ? &parsed.last
                                  : arg == "--tail"  ? &parsed.tail
                                                     : nullptr;
    if (arg == "--rounded") {
      if (parsed.rounded) {
        reason = GivenTwice(arg);
        return std::nullopt;
      }
      parsed.rounded = true;
    } else if (end != nullptr) {
      if (*end) {
        reason = GivenTwice(arg);
        return std::nullopt;
      }
      if (i + 1 == args.size()) {
        reason = MissingValue(arg);
        return std::nullopt;
      }
      // Running numbers are whatever the table holds; places and counts start at 1.
      const bool place = arg == "--first" || arg == "--last" || arg == "--tail";
      *end = ParseNumberArgument(arg, args[++i], place ? 1 : INT64_MIN, INT64_MAX, reason);
      if (!*end) return std::nullopt;
    } else if (arg.starts_with("--")) {
      reason = UnknownOption(arg);
      return std::nullopt;
    } else if (have_path) {
      reason = UnexpectedArgument(arg);
      return std::nullopt;
    } else {
      parsed.path = arg;
      have_path = true;
    }
  }
  if (!have_path) {
    reason = MissingArgument("TABLE");
    return std::nullopt;
  }
  const RecordRange& numbers = parsed.numbers;
  if ((numbers.from || numbers.to) && (parsed.first || parsed.last)) {
    reason = "--from/--to and --first/--last cannot be given together";
    return std::nullopt;
  }
  if (parsed.tail && (numbers.from || numbers.to)) {
    reason = "--from/--to and --tail cannot be given together";
    return std::nullopt;
  }
  if (parsed.tail && (parsed.first || parsed.last)) {
    reason = "--first/--last and --tail cannot be given together";
    return std::nullopt;
  }
  if (numbers.from && numbers.to && *numbers.from > *numbers.to) {
    reason = "--from: " + std::to_string(*numbers.from) + " is greater than --to " +
             std::to_string(*numbers.to);
    return std::nullopt;
  }
  if (parsed.first && parsed.last && *parsed.first > *parsed.last) {
    reason = "--first: " + std::to_string(*parsed.first) + " is greater than --last " +
             std::to_string(*parsed.last);
    return std::nullopt;
  }
  return parsed;
}

int64_t ActiveRecordCount(const DbfTable& table) {
  int64_t active = 0;
  for (int64_t recno = 1; recno <= table.RecordCount(); ++recno) {
    if (!table.IsDeleted(recno)) ++active;
  }
  return active;
}

// A place past the table's active records is a wrong command line, not an empty range: nothing
// and the reason then.
std::optional<RecordRange> PlacesRange(const DbfTable& table, const StatsArgs& args,
                                       std::string& reason) {
  const int64_t active = ActiveRecordCount(table);
  const std::pair<const char*, std::optional<int64_t>> places[] = {{"--first", args.first},
                                                                   {"--last", args.last}};
  for (const auto& [name, place] : places) {
    if (place && *place > active) {
      reason = std::string(name) + ": " + std::to_string(*place) +
               " is past the end of the table (" + std::to_string(active) +
               (active == 1 ? " active record)" : " active records)");
      return std::nullopt;
    }
  }
  if (args.tail) {
    // Fewer records than asked for are all of them, as tail(1) gives.
    return ActiveRecordRange(table, std::max<int64_t>(1, active - *args.tail + 1), std::nullopt);
  }
  return ActiveRecordRange(table, args.first, args.last);
}

}  // namespace

int RunStats(const std::vector<std::string>& args) {
  std::string reason;
  const std::optional<StatsArgs> parsed = ParseArgs(args, reason);
  if (!parsed) return UsageError(reason, {kNumbersUsage, kPlacesUsage, kTailUsage});
  try {
    DbfTable table;
    OpenTableToRead(table, parsed->path, TableUse::kLogTable);
    RecordRange range = parsed->numbers;
    if (parsed->first || parsed->last || parsed->tail) {
      const std::optional<RecordRange> places = PlacesRange(table, *parsed, reason);
      if (!places) return UsageError(reason, {kPlacesUsage, kTailUsage});
      range = *places;
    }
    const ReadingSeriesSet set = ReadingSeriesSet::FromTable(table);
    bool printed = PutLine({"CHAN", "UNIT", "COUNT", "MEAN", "SD", "MIN", "N_MIN", "MAX", "N_MAX",
                            "FIRST", "LAST", "DRIFT_PER_HOUR"});
    for (const ReadingSeries& series : set.series()) {
      const SeriesStatistics stats = ComputeSeriesStatistics(series, range);
      printed &= PutLine(parsed->rounded ? RoundedStatisticsTexts(series, stats)
                                         : StatisticsTexts(series, stats));
    }
    return printed ? kExitOk : kExitFailure;
  } catch (const Error& error) {
    return ReportTableFailure(parsed->path, error);
  }
}

}  // namespace ionlog::tool

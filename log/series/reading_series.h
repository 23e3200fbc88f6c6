#pragma once

// The readings of a log table as numbers: one series per channel and unit, so that readings of
// different units never share a series, each with one point per active record.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dbf/dbf_table.h"
#include "device/protocol/record_values.h"
#include "log/series/chunked_array.h"
#include "log/table/log_table.h"

namespace ionlog {

// Which clock gives a point its moment.
enum class SeriesClock {
  kComputer,  // DATE + TIME: when the computer logged the reading
  kMeter,     // DEV_DATE + DEV_TIME: the meter's own clock
};

// The most decimals a reading's resolution is counted with.
inline constexpr int kMostDecimals = 6;

// The decimals `value` is written with in its shortest form, up to kMostDecimals: 6.86 has two,
// 7.0 none.
int DecimalsOf(double value);

// One record as a point. Texts that do not read as numbers (the placeholder "  -- ", a VALUE
// edited into free text, an empty field) are gaps: std::nullopt, never zero. A point takes 32
// bytes, so that the series of millions of readings stay small: the gaps are kept as NaN and an
// all-ones moment, the moment in 32 bits (it comes from a date of 2000 to 2099) and the
// temperature, written with two decimals, as a float.
class SeriesPoint {
 public:
  SeriesPoint() = default;
  // `decimals`: those of the VALUE text, up to kMostDecimals ("7.00": two); without it, those
  // of the number's shortest form.
  SeriesPoint(int64_t n, std::optional<int64_t> seconds, std::optional<double> value,
              std::optional<double> temperature, int64_t recno = 0,
              std::optional<int> decimals = std::nullopt);

  int64_t n() const { return n_; }  // the record's N field (0 when empty)
  // From 2000-01-01 00:00:00 (see ParseClockSeconds).
  std::optional<int64_t> seconds() const {
    if (seconds_ == kNoSeconds) return std::nullopt;
    return seconds_;
  }
  std::optional<double> value() const {  // VALUE
    if (value_ != value_) return std::nullopt;
    return value_;
  }
  std::optional<double> temperature() const {  // T, in °C
    if (temperature_ != temperature_) return std::nullopt;
    return temperature_;
  }
  int64_t recno() const { return recno_; }  // the record's number in its table (1 = first)
  // The decimals the VALUE is written with, up to kMostDecimals; 0 for a gap.
  int decimals() const { return decimals_; }
  bool operator==(const SeriesPoint& other) const {
    return n_ == other.n_ && seconds() == other.seconds() && value() == other.value() &&
           temperature() == other.temperature() && recno_ == other.recno_ &&
           decimals_ == other.decimals_;
  }

 private:
  static constexpr uint32_t kNoSeconds = 0xFFFFFFFF;

  int64_t n_ = 0;
  double value_ = std::numeric_limits<double>::quiet_NaN();
  uint32_t seconds_ = kNoSeconds;
  uint32_t recno_ = 0;
  float temperature_ = std::numeric_limits<float>::quiet_NaN();
  int8_t decimals_ = 0;  // in the padding after the temperature
};
static_assert(sizeof(SeriesPoint) == 32);

struct ReadingSeries {
  int64_t chan = 0;
  std::string unit;  // as the table holds it, without trailing blanks
  // In record order; in chunks, so that an append never moves the points already there.
  ChunkedArray<SeriesPoint> points;
  std::string ion;  // the ION text of the series' first record, without trailing blanks
  bool operator==(const ReadingSeries&) const = default;
};

// The texts of one record that a series uses.
struct SeriesRecord {
  int64_t recno = 0;
  int64_t n = 0;
  int64_t chan = 0;
  std::string_view unit;
  std::string_view ion;
  std::string_view value;
  std::string_view t;
  std::string_view time;
  std::string_view date;
  std::string_view dev_time;
  std::string_view dev_date;
};

class ReadingSeriesSet {
 public:
  explicit ReadingSeriesSet(SeriesClock clock = SeriesClock::kComputer) : clock_(clock) {}

  // The series of every active record of `table`, read in one walk. Throws Error naming the
  // first missing field when the table lacks one of the fields a series reads.
  // Long tables are read in runs side by side, one per processor (WalkParts).
  static ReadingSeriesSet FromTable(const DbfTable& table,
                                    SeriesClock clock = SeriesClock::kComputer);
  // The same read in `parts` runs (one: with the file read ahead on a thread of its own); the
  // series are the same whatever the number.
  static ReadingSeriesSet FromTable(const DbfTable& table, SeriesClock clock, std::size_t parts);

  // Adds one record at the end of its series (a new series for a new channel and unit), in
  // constant time.
  void Append(const SeriesRecord& record);
  // The same for a record already read as a point; `unit` without trailing blanks.
  void Append(int64_t chan, std::string_view unit, std::string_view ion, const SeriesPoint& point);
  // The same for a reading the log table has just stored as record `recno` under the running
  // number `n`.
  void Append(int64_t recno, int64_t n, const RecordValues& values);
  void Clear();

  SeriesClock clock() const { return clock_; }
  // In the order of their first record.
  const std::vector<ReadingSeries>& series() const { return series_; }
  // Nothing when no record has this channel and unit.
  const ReadingSeries* Find(int64_t chan, std::string_view unit) const;

 private:
  static constexpr std::size_t kFewSeries = 16;

  // The series of `chan` and `unit`, made (with `ion`) when there is none yet.
  std::size_t SeriesIndex(int64_t chan, std::string_view unit, std::string_view ion);

  SeriesClock clock_;
  std::vector<ReadingSeries> series_;
  // Key: channel, '\n', unit. Looked up by a view of `key_`, so that an append makes no string.
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const {
      return std::hash<std::string_view>()(key);
    }
  };
  std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> index_;
  std::string key_;
};

// Keeps a series set equal to the series of a log table: an appended record is added to it;
// any other change (an edit, a delete, a clear, another table) rebuilds it from the table.
// Data notices reach it as they reach the grid, so it follows the table's held updates too. A
// held notice arrives after the table has moved on: a rebuild for an edit already reads the
// records appended after it, so their own notices, delivered later, add nothing again.
class LogSeriesFollower : public LogTableObserver {
 public:
  explicit LogSeriesFollower(LogTable& log, SeriesClock clock = SeriesClock::kComputer);
  ~LogSeriesFollower() override;
  LogSeriesFollower(const LogSeriesFollower&) = delete;
  LogSeriesFollower& operator=(const LogSeriesFollower&) = delete;

  const ReadingSeriesSet& series() const { return series_; }
  // Counts the rebuilds and clears: while it stays the same, the series only grew at their ends.
  uint64_t rebuilds() const { return rebuilds_; }

  void LogTableClosed() override;
  void LogTableReset() override;
  void LogRecordAppended(int64_t recno) override;
  void LogRecordChanged(int64_t recno) override;
  void LogRecordDeleted(int64_t recno) override;

 private:
  // Rebuilds from the open table; a table without the log fields gives no series.
  void Rebuild();

  LogTable& log_;
  ReadingSeriesSet series_;
  // The records read so far are those up to this number: a later append notice of one of them
  // is already in the series.
  int64_t read_to_ = 0;
  uint64_t rebuilds_ = 0;
};

}  // namespace ionlog

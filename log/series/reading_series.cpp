#include "log/series/reading_series.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>
#include <variant>

#include "dbf/dbf_read_ahead.h"
#include "dbf/dbf_walk_in_parts.h"
#include "log/table/log_schema.h"
#include "log/table/reading_text.h"
#include "platform/error.h"

namespace ionlog {
namespace {

constexpr double kPowersOfTen[kMostDecimals + 1] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};

// The fields a series reads, in the order of SeriesFields::index.
constexpr std::array<std::string_view, 10> kSeriesFieldNames = {
    kFieldN,    kFieldChan, kFieldUnit,    kFieldValue,   kFieldT,
    kFieldTime, kFieldDate, kFieldDevTime, kFieldDevDate, kFieldIon};

std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Whether two short texts hold the same bytes: a word at a time, with no call.
bool SameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  std::size_t i = 0;
  for (; i + 8 <= a.size(); i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) return false;
  }
  for (; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The number of a VALUE text as a point keeps it, with its decimals.
struct PointValue {
  std::optional<double> value;
  int decimals = 0;
};

PointValue ReadPointValue(std::string_view text) {
  const std::optional<WrittenNumber> number = ParseReadingValue(text);
  if (!number) return {};
  return {number->value, std::min(number->decimals, kMostDecimals)};
}

// Reads records of one table into series: where the fields stand is found once, and the texts
// that stay the same from record to record (the date, the temperature) are read again only
// when their bytes change. Straight from the records' stored bytes, as DecodeField and
// StoredText read them, so that a walk of millions of records makes no value per field.
class SeriesReader {
 public:
  // Throws Error naming the first field the table lacks.
  SeriesReader(const DbfTable& table, SeriesClock clock) : clock_(clock) {
    for (std::size_t i = 0; i < kSeriesFieldNames.size(); ++i) {
      const int index = table.FieldIndex(kSeriesFieldNames[i]);
      if (index < 0) {
        throw Error("Field not found: \"" + std::string(kSeriesFieldNames[i]) + "\"");
      }
      fields_[i] = table.fields()[static_cast<std::size_t>(index)];
      numeric_[i] = IsNumericField(fields_[i]);
    }
    time_numeric_ = numeric_[computer() ? kTime : kDevTime];
  }

  // Adds the record `recno`, whose stored bytes are `record`, to `series`.
  void Append(int64_t recno, std::string_view record, ReadingSeriesSet& series) {
    const bool computer = clock_ == SeriesClock::kComputer;
    const std::optional<int64_t> seconds = Moment(Bytes(computer ? kDate : kDevDate, record),
                                                  Bytes(computer ? kTime : kDevTime, record));
    const PointValue value = ReadPointValue(Text(kValue, record));
    const std::optional<double> temperature = Temperature(Bytes(kT, record));
    series.Append(WholeNumber(kChan, record), Text(kUnit, record), Text(kIon, record),
                  SeriesPoint(WholeNumber(kN, record), seconds, value.value, temperature, recno,
                              value.decimals));
  }

 private:
  // The places in kSeriesFieldNames.
  enum Field : std::size_t { kN, kChan, kUnit, kValue, kT, kTime, kDate, kDevTime, kDevDate, kIon };

  std::string_view Bytes(std::size_t i, std::string_view record) const {
    // The header checks keep every field inside the record.
    return std::string_view(record.data() + fields_[i].offset, fields_[i].length);
  }
  // A number's whole part (0 for a text or none), as DecodeField reads it.
  int64_t WholeNumber(std::size_t i, std::string_view record) const {
    if (!numeric_[i]) return 0;
    const FieldValue value = DecodeField(fields_[i], Bytes(i, record));
    if (const auto* number = std::get_if<int64_t>(&value)) return *number;
    if (const auto* fraction = std::get_if<double>(&value)) return static_cast<int64_t>(*fraction);
    return 0;
  }
  // A text as stored (empty for a number).
  std::string_view Text(std::size_t i, std::string_view record) const {
    return numeric_[i] ? std::string_view() : StoredText(Bytes(i, record));
  }
  std::optional<int64_t> Moment(std::string_view date_bytes, std::string_view time_bytes) {
    if (!date_read_ || !SameBytes(date_bytes, last_date_)) {
      last_date_.assign(date_bytes);
      const std::optional<ClockDate> date = numeric_[computer() ? kDate : kDevDate]
                                                ? std::nullopt
                                                : ParseDateText(StoredText(date_bytes));
      days_ = date ? std::optional<int64_t>(DaysSince2000(*date)) : std::nullopt;
      date_read_ = true;
    }
    if (!days_) return std::nullopt;
    const std::optional<int64_t> time = TimeOfDay(time_bytes);
    if (!time) return std::nullopt;
    return *days_ * 86400 + *time;
  }
  // The seconds of a TIME as ParseTimeText reads its stored text; the program's own form
  // "hh:mm:ss" filling the field is read at once.
  std::optional<int64_t> TimeOfDay(std::string_view bytes) const {
    const auto digit = [&bytes](std::size_t i) {
      return static_cast<unsigned>(static_cast<unsigned char>(bytes[i]) - '0');
    };
    const auto separator = [&bytes](std::size_t i) {
      return bytes[i] != '\0' && (bytes[i] < '0' || bytes[i] > '9');
    };
    if (time_numeric_) return std::nullopt;  // a number is no time
    if (bytes.size() == 8 && separator(2) && separator(5)) {
      const unsigned h1 = digit(0), h2 = digit(1), m1 = digit(3), m2 = digit(4), s1 = digit(6),
                     s2 = digit(7);
      if (h1 <= 9 && h2 <= 9 && m1 <= 9 && m2 <= 9 && s1 <= 9 && s2 <= 9) {
        const unsigned hour = h1 * 10 + h2, minute = m1 * 10 + m2, second = s1 * 10 + s2;
        if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
        return hour * 3600 + minute * 60 + second;
      }
    }
    const std::optional<ClockTime> time = ParseTimeText(StoredText(bytes));
    if (!time) return std::nullopt;
    return time->hour * 3600 + time->minute * 60 + time->second;
  }
  std::optional<double> Temperature(std::string_view bytes) {
    if (!temperature_read_ || !SameBytes(bytes, last_temperature_)) {
      last_temperature_.assign(bytes);
      temperature_ = numeric_[kT] ? std::nullopt : ParseTemperatureText(StoredText(bytes));
      temperature_read_ = true;
    }
    return temperature_;
  }
  bool computer() const { return clock_ == SeriesClock::kComputer; }

  SeriesClock clock_;
  std::array<FieldInfo, kSeriesFieldNames.size()> fields_{};
  std::array<bool, kSeriesFieldNames.size()> numeric_{};
  bool time_numeric_ = false;  // the clock's TIME field is a number: it reads as no time
  // The date and temperature read last, by their stored bytes.
  std::string last_date_, last_temperature_;
  bool date_read_ = false, temperature_read_ = false;
  std::optional<int64_t> days_;
  std::optional<double> temperature_;
};

// The text of an optional field, empty when there is none (a view of the stored text).
std::string_view ViewOf(const std::optional<std::string>& text) {
  return text ? std::string_view(*text) : std::string_view();
}

// Into `key`, whose room a walk reuses.
void MakeSeriesKey(int64_t chan, std::string_view unit, std::string& key) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, chan).ptr;
  key.assign(digits, end);
  key += '\n';
  key += unit;
}

}  // namespace

int DecimalsOf(double value) {
  if (!std::isfinite(value)) return 0;
  for (int decimals = 0; decimals < kMostDecimals; ++decimals) {
    const double scaled = value * kPowersOfTen[decimals];
    if (std::abs(scaled - std::round(scaled)) <= 1e-9 * std::max(1.0, std::abs(scaled))) {
      return decimals;
    }
  }
  return kMostDecimals;
}

SeriesPoint::SeriesPoint(int64_t n, std::optional<int64_t> seconds, std::optional<double> value,
                         std::optional<double> temperature, int64_t recno,
                         std::optional<int> decimals)
    : n_(n), recno_(static_cast<uint32_t>(recno)) {
  // A moment outside the 32 bits (no date of 2000 to 2099 gives one) stays a gap.
  if (seconds && *seconds >= 0 && *seconds < kNoSeconds) seconds_ = static_cast<uint32_t>(*seconds);
  if (value) {
    value_ = *value;
    decimals_ = static_cast<int8_t>(
        std::clamp(decimals ? *decimals : DecimalsOf(*value), 0, kMostDecimals));
  }
  if (temperature) temperature_ = static_cast<float>(*temperature);
}

ReadingSeriesSet ReadingSeriesSet::FromTable(const DbfTable& table, SeriesClock clock) {
  return FromTable(table, clock, WalkParts(table.IsOpen() ? table.RecordCount() : 0));
}

ReadingSeriesSet ReadingSeriesSet::FromTable(const DbfTable& table, SeriesClock clock,
                                             std::size_t parts) {
  ReadingSeriesSet series(clock);
  SeriesReader reader(table, clock);
  if (parts <= 1) {
    // One pass over the records, their reading out of the file running ahead of the parsing.
    DbfReadAhead records(table);
    std::string_view record;
    while (records.Next(record)) {
      if (record[0] != kDbfDeletedFlag) reader.Append(records.recno(), record, series);
    }
    return series;
  }
  // Runs of records read into series of their own side by side, then joined in record order:
  // a series' points from a later run follow those from the earlier ones.
  std::vector<ReadingSeriesSet> runs(parts, ReadingSeriesSet(clock));
  std::vector<SeriesReader> readers(parts, reader);
  const auto record_length = static_cast<std::size_t>(table.header().record_length);
  WalkRecordsInParts(table, parts,
                     [&](std::size_t part, int64_t first, int64_t count, const char* bytes) {
                       for (int64_t i = 0; i < count; ++i) {
                         const std::string_view record(bytes + i * record_length, record_length);
                         if (record[0] != kDbfDeletedFlag) {
                           readers[part].Append(first + i, record, runs[part]);
                         }
                       }
                     });
  series = std::move(runs[0]);
  for (std::size_t part = 1; part < parts; ++part) {
    for (ReadingSeries& run : runs[part].series_) {
      series.series_[series.SeriesIndex(run.chan, run.unit, run.ion)].points.Splice(
          std::move(run.points));
    }
  }
  return series;
}

void ReadingSeriesSet::Append(const SeriesRecord& record) {
  const std::optional<int64_t> seconds = clock_ == SeriesClock::kComputer
                                             ? ParseClockSeconds(record.date, record.time)
                                             : ParseClockSeconds(record.dev_date, record.dev_time);
  const PointValue value = ReadPointValue(record.value);
  Append(record.chan, TrimTrailingBlanks(record.unit), record.ion,
         SeriesPoint(record.n, seconds, value.value, ParseTemperatureText(record.t), record.recno,
                     value.decimals));
}

void ReadingSeriesSet::Append(int64_t chan, std::string_view unit, std::string_view ion,
                              const SeriesPoint& point) {
  series_[SeriesIndex(chan, unit, ion)].points.push_back(point);
}

void ReadingSeriesSet::Append(int64_t recno, int64_t n, const RecordValues& values) {
  SeriesRecord record;
  record.recno = recno;
  record.n = n;
  record.chan = values.chan;
  record.unit = values.unit;
  record.ion = values.ion;
  record.value = ViewOf(values.value);
  record.t = ViewOf(values.t);
  record.time = values.time;
  record.date = values.date;
  record.dev_time = ViewOf(values.dev_time);
  record.dev_date = ViewOf(values.dev_date);
  Append(record);
}

void ReadingSeriesSet::Clear() {
  series_.clear();
  index_.clear();
}

std::size_t ReadingSeriesSet::SeriesIndex(int64_t chan, std::string_view unit,
                                          std::string_view ion) {
  // A log has a few series: looking them over beats making a key and hashing it.
  if (series_.size() <= kFewSeries) {
    for (std::size_t i = 0; i < series_.size(); ++i) {
      if (series_[i].chan == chan && series_[i].unit == unit) return i;
    }
  }
  MakeSeriesKey(chan, unit, key_);
  auto it = index_.find(std::string_view(key_));
  if (it == index_.end()) {
    it = index_.emplace(key_, series_.size()).first;
    series_.push_back(
        ReadingSeries{chan, std::string(unit), {}, std::string(TrimTrailingBlanks(ion))});
  }
  return it->second;
}

const ReadingSeries* ReadingSeriesSet::Find(int64_t chan, std::string_view unit) const {
  std::string key;
  MakeSeriesKey(chan, TrimTrailingBlanks(unit), key);
  const auto it = index_.find(std::string_view(key));
  return it == index_.end() ? nullptr : &series_[it->second];
}

LogSeriesFollower::LogSeriesFollower(LogTable& log, SeriesClock clock) : log_(log), series_(clock) {
  Rebuild();
  log_.AddObserver(this);
}

LogSeriesFollower::~LogSeriesFollower() { log_.RemoveObserver(this); }

void LogSeriesFollower::LogTableClosed() {
  series_.Clear();
  read_to_ = 0;
  ++rebuilds_;
}

void LogSeriesFollower::LogTableReset() { Rebuild(); }

void LogSeriesFollower::LogRecordAppended(int64_t recno) {
  if (recno <= read_to_) return;  // a rebuild since the append has read it
  read_to_ = recno;
  const DbfTable& table = log_.table();
  // Deleted before its notice arrived: the delete's own notice follows.
  if (!table.IsOpen() || recno > table.RecordCount() || table.IsDeleted(recno)) return;
  try {
    SeriesReader(table, series_.clock()).Append(recno, table.StoredRecord(recno), series_);
  } catch (const Error&) {
    series_.Clear();  // not a log table: no series
    ++rebuilds_;
  }
}

void LogSeriesFollower::LogRecordChanged(int64_t /*recno*/) { Rebuild(); }

void LogSeriesFollower::LogRecordDeleted(int64_t /*recno*/) { Rebuild(); }

void LogSeriesFollower::Rebuild() {
  series_.Clear();
  read_to_ = 0;
  ++rebuilds_;
  if (!log_.IsOpen()) return;
  try {
    read_to_ = log_.table().RecordCount();
    series_ = ReadingSeriesSet::FromTable(log_.table(), series_.clock());
  } catch (const Error&) {
    series_.Clear();  // not a log table, or unreadable: no series
  }
}

}  // namespace ionlog

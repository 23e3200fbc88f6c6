#include "log/series/reading_series.h"

#include <array>
#include <charconv>
#include <utility>
#include <variant>

#include "log/table/log_schema.h"
#include "log/table/reading_text.h"
#include "platform/error.h"

namespace ionlog {
namespace {

// The fields a series reads, in the order of SeriesFields::index.
constexpr std::array<std::string_view, 10> kSeriesFieldNames = {
    kFieldN,    kFieldChan, kFieldUnit,    kFieldValue,   kFieldT,
    kFieldTime, kFieldDate, kFieldDevTime, kFieldDevDate, kFieldIon};

// Where the fields a series reads stand in a table's records, and how each is read.
struct SeriesFields {
  std::array<int, kSeriesFieldNames.size()> index{};
  std::array<const FieldInfo*, kSeriesFieldNames.size()> info{};

  // Throws Error naming the first field the table lacks.
  static SeriesFields Of(const DbfTable& table) {
    SeriesFields fields;
    for (std::size_t i = 0; i < kSeriesFieldNames.size(); ++i) {
      fields.index[i] = table.FieldIndex(kSeriesFieldNames[i]);
      if (fields.index[i] < 0) {
        throw Error("Field not found: \"" + std::string(kSeriesFieldNames[i]) + "\"");
      }
      fields.info[i] = &table.fields()[static_cast<std::size_t>(fields.index[i])];
    }
    return fields;
  }

  // Field `i` of a record as DecodeField reads it: a number's whole part (0 for a text or
  // none), a text as stored (empty for a number or none). Straight from the record's bytes, so
  // that a walk of millions of records makes no value per field.
  int64_t WholeNumber(std::size_t i, std::string_view bytes) const {
    if (!IsNumericField(*info[i])) return 0;
    const FieldValue value = DecodeField(*info[i], bytes);
    if (const auto* number = std::get_if<int64_t>(&value)) return *number;
    if (const auto* fraction = std::get_if<double>(&value)) return static_cast<int64_t>(*fraction);
    return 0;
  }
  std::string_view Text(std::size_t i, std::string_view bytes) const {
    return IsNumericField(*info[i]) ? std::string_view() : StoredText(bytes);
  }
};

std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Appends record `recno` of `table` to `series`; `bytes` is the caller's buffer.
void AppendFromTable(const DbfTable& table, const SeriesFields& fields, int64_t recno,
                     std::vector<std::string_view>& bytes, ReadingSeriesSet& series) {
  table.ReadFieldBytes(recno, fields.index, bytes);
  SeriesRecord record;
  record.recno = recno;
  record.n = fields.WholeNumber(0, bytes[0]);
  record.chan = fields.WholeNumber(1, bytes[1]);
  record.unit = fields.Text(2, bytes[2]);
  record.value = fields.Text(3, bytes[3]);
  record.t = fields.Text(4, bytes[4]);
  record.ion = fields.Text(9, bytes[9]);
  // Only the clock the series use.
  if (series.clock() == SeriesClock::kComputer) {
    record.time = fields.Text(5, bytes[5]);
    record.date = fields.Text(6, bytes[6]);
  } else {
    record.dev_time = fields.Text(7, bytes[7]);
    record.dev_date = fields.Text(8, bytes[8]);
  }
  series.Append(record);
}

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

SeriesPoint::SeriesPoint(int64_t n, std::optional<int64_t> seconds, std::optional<double> value,
                         std::optional<double> temperature, int64_t recno)
    : n_(n), recno_(static_cast<uint32_t>(recno)) {
  // A moment outside the 32 bits (no date of 2000 to 2099 gives one) stays a gap.
  if (seconds && *seconds >= 0 && *seconds < kNoSeconds) seconds_ = static_cast<uint32_t>(*seconds);
  if (value) value_ = *value;
  if (temperature) temperature_ = static_cast<float>(*temperature);
}

ReadingSeriesSet ReadingSeriesSet::FromTable(const DbfTable& table, SeriesClock clock) {
  ReadingSeriesSet series(clock);
  const SeriesFields fields = SeriesFields::Of(table);
  std::vector<std::string_view> bytes;
  // One pass over the records: the deleted flag and the fields come from the same block read.
  for (int64_t recno = 1; recno <= table.RecordCount(); ++recno) {
    if (!table.IsDeleted(recno)) AppendFromTable(table, fields, recno, bytes, series);
  }
  return series;
}

void ReadingSeriesSet::Append(const SeriesRecord& record) {
  const std::string_view unit = TrimTrailingBlanks(record.unit);
  const std::size_t at = SeriesIndex(record.chan, unit, record.ion);
  const std::optional<int64_t> seconds = clock_ == SeriesClock::kComputer
                                             ? ParseClockSeconds(record.date, record.time)
                                             : ParseClockSeconds(record.dev_date, record.dev_time);
  series_[at].points.emplace_back(record.n, seconds, ParseReadingNumber(record.value),
                                  ParseTemperatureText(record.t), record.recno);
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
    std::vector<std::string_view> bytes;
    AppendFromTable(table, SeriesFields::Of(table), recno, bytes, series_);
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

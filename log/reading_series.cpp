/*
 * Sorts log records into one series of points for each pair of channel and unit, and keeps such a
 * set in step with a log table. Whole tables, single table records and loose record values all end
 * in Append(const SeriesRecord&), which parses the texts into numbers. A follower observes its
 * log: an appended record adds one point, while a change or a deletion reads the whole table
 * again.
 */
#include "log/reading_series.h"

#include <array>
#include <utility>
#include <variant>

#include "log/log_schema.h"
#include "log/reading_text.h"
#include "platform/error.h"

namespace ionlog {
namespace {

// The fields a series reads, in the order of SeriesFields::index.
constexpr std::array<std::string_view, 9> kSeriesFieldNames = {
    kFieldN,    kFieldChan, kFieldUnit,    kFieldValue,  kFieldT,
    kFieldTime, kFieldDate, kFieldDevTime, kFieldDevDate};

// Where the fields a series reads stand in a table's records.
struct SeriesFields {
  std::array<int, kSeriesFieldNames.size()> index{};

  // Throws Error naming the first field the table lacks.
  static SeriesFields Of(const DbfTable& table) {
    SeriesFields fields;
    for (std::size_t i = 0; i < kSeriesFieldNames.size(); ++i) {
      fields.index[i] = table.FieldIndex(kSeriesFieldNames[i]);
      if (fields.index[i] < 0) {
        throw Error("Field not found: \"" + std::string(kSeriesFieldNames[i]) + "\"");
      }
    }
    return fields;
  }
};

// A fraction is cut toward zero, so 3.9 gives 3; a value that is no number counts as 0.
int64_t WholeNumberOf(const FieldValue& value) {
  if (const auto* number = std::get_if<int64_t>(&value)) return *number;
  if (const auto* fraction = std::get_if<double>(&value)) return static_cast<int64_t>(*fraction);
  return 0;
}

std::string_view TextOf(const FieldValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return {};
}

std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Appends record `recno` of `table` to `series`.
void AppendFromTable(const DbfTable& table, const SeriesFields& fields, int64_t recno,
                     ReadingSeriesSet& series) {
  const std::vector<FieldValue> values = table.ReadRecord(recno);
  // The numbers passed to `field` are positions in kSeriesFieldNames, so a change of order there
  // has to be repeated here.
  auto field = [&](std::size_t i) -> const FieldValue& { return values[fields.index[i]]; };
  SeriesRecord record;
  record.recno = recno;
  record.n = WholeNumberOf(field(0));
  record.chan = WholeNumberOf(field(1));
  record.unit = TextOf(field(2));
  record.value = TextOf(field(3));
  record.t = TextOf(field(4));
  record.time = TextOf(field(5));
  record.date = TextOf(field(6));
  record.dev_time = TextOf(field(7));
  record.dev_date = TextOf(field(8));
  series.Append(record);
}

// The text of an optional field, empty when there is none (a view of the stored text).
std::string_view ViewOf(const std::optional<std::string>& text) {
  return text ? std::string_view(*text) : std::string_view();
}

// The line break ends the number: channel 1 with unit "2V" gives "1\n2V", which cannot meet
// channel 12 with unit "V", "12\nV".
std::string SeriesKey(int64_t chan, std::string_view unit) {
  std::string key = std::to_string(chan);
  key += '\n';
  key += unit;
  return key;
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
  // Looked up once for all records, and before the loop, so a table lacking a field throws even
  // when it has no records.
  const SeriesFields fields = SeriesFields::Of(table);
  for (int64_t recno : table.ActiveRecordNumbers()) AppendFromTable(table, fields, recno, series);
  return series;
}

void ReadingSeriesSet::Append(const SeriesRecord& record) {
  // Find trims in the same way, so "mV  " and "mV" lead to the same series.
  const std::string_view unit = TrimTrailingBlanks(record.unit);
  // The index holds positions in series_. The size before the push is the place a new series
  // takes: with two stored, a third key gets 2. A known key keeps its old position.
  auto [it, inserted] = index_.try_emplace(SeriesKey(record.chan, unit), series_.size());
  if (inserted) series_.push_back(ReadingSeries{record.chan, std::string(unit), {}});
  // "02.01.00" with "00:01:05" gives 86400 + 65 = 86465 seconds from the start of 2000. Texts that
  // do not parse give no moment, yet the point is still added.
  const std::optional<int64_t> seconds = clock_ == SeriesClock::kComputer
                                             ? ParseClockSeconds(record.date, record.time)
                                             : ParseClockSeconds(record.dev_date, record.dev_time);
  series_[it->second].points.emplace_back(record.n, seconds, ParseReadingNumber(record.value),
                                          ParseTemperatureText(record.t), record.recno);
}

void ReadingSeriesSet::Append(int64_t recno, int64_t n, const RecordValues& values) {
  SeriesRecord record;
  record.recno = recno;
  record.n = n;
  record.chan = values.chan;
  record.unit = values.unit;
  record.value = ViewOf(values.value);
  record.t = ViewOf(values.t);
  record.time = values.time;
  record.date = values.date;
  record.dev_time = ViewOf(values.dev_time);
  record.dev_date = ViewOf(values.dev_date);
  Append(record);
}

// Both go together, since positions left in the index would point past the emptied series_.
void ReadingSeriesSet::Clear() {
  series_.clear();
  index_.clear();
}

// The pointer leads into series_, so it must not be used after a Clear or a rebuild.
const ReadingSeries* ReadingSeriesSet::Find(int64_t chan, std::string_view unit) const {
  const auto it = index_.find(SeriesKey(chan, TrimTrailingBlanks(unit)));
  return it == index_.end() ? nullptr : &series_[it->second];
}

LogSeriesFollower::LogSeriesFollower(LogTable& log, SeriesClock clock) : log_(log), series_(clock) {
  Rebuild();
  log_.AddObserver(this);
}

// Calls the log once more, so the log has to outlive its follower.
LogSeriesFollower::~LogSeriesFollower() { log_.RemoveObserver(this); }

void LogSeriesFollower::LogTableClosed() { series_.Clear(); }

void LogSeriesFollower::LogTableReset() { Rebuild(); }

void LogSeriesFollower::LogRecordAppended(int64_t recno) {
  const DbfTable& table = log_.table();
  try {
    AppendFromTable(table, SeriesFields::Of(table), recno, series_);
  } catch (const Error&) {
    series_.Clear();  // not a log table: no series
  }
}

// A new channel or unit moves the record to another series, which reading everything again covers.
void LogSeriesFollower::LogRecordChanged(int64_t /*recno*/) { Rebuild(); }

void LogSeriesFollower::LogRecordDeleted(int64_t /*recno*/) { Rebuild(); }

void LogSeriesFollower::Rebuild() {
  series_.Clear();
  if (!log_.IsOpen()) return;
  try {
    // The new set is complete before it is assigned, and it takes over the clock chosen at
    // construction.
    series_ = ReadingSeriesSet::FromTable(log_.table(), series_.clock());
  } catch (const Error&) {
    series_.Clear();  // not a log table, or unreadable: no series
  }
}

}  // namespace ionlog

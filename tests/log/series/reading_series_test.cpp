/*
 * Checks that log records become one series of points per channel and unit, by whichever way they
 * are read. ReadingSeriesSet::FromTable walks a table, optionally in several runs, and Append
 * takes one record at a time; both must give equal sets. LogSeriesFollower keeps such a set
 * current from a log's notices, so it is compared with a fresh walk after changes. The fixture
 * supplies a temporary folder and a log table, which a test fills by FillLog or by its own
 * records.
 */
#include "log/series/reading_series.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "dbf/dbf_field.h"
#include "dbf/dbf_table.h"
#include "log/series/series_readings.h"
#include "log/table/log_schema.h"
#include "log/table/log_table.h"
#include "log/table/reading_text.h"
#include "platform/error.h"
#include "support/temp_dir.h"

namespace ionlog {

// Readable failure messages.
void PrintTo(const SeriesPoint& p, std::ostream* os) {
  // An empty optional prints as "-", so a gap can be told from a zero. The record number is not
  // printed, nor is the ion of a series below.
  auto text = [](const auto& x) { return x ? std::to_string(*x) : std::string("-"); };
  *os << "{n " << p.n() << ", s " << text(p.seconds()) << ", v " << text(p.value()) << ", t "
      << text(p.temperature()) << "}";
}
void PrintTo(const ReadingSeries& s, std::ostream* os) {
  *os << "{chan " << s.chan << ", unit " << s.unit << ", " << ::testing::PrintToString(s.points)
      << "}";
}

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using testing::SeriesReading;

// Channel 1 in pH and mV, channel 2 in pH; a placeholder, a missing value and a deleted record.
const std::vector<RecordValues>& Readings() {
  // Built once and handed out by reference. A reading's place here plus one is its record number
  // in the filled log.
  static const std::vector<RecordValues> readings = {
      SeriesReading(1, "pH", " 6.86 ", "14:00:00"),
      SeriesReading(1, "mV", "-123.4 ", "14:00:03"),
      SeriesReading(2, "pH", " 7,01 ", "14:00:06"),
      SeriesReading(1, "pH", "  -- ", "14:00:09"),
      SeriesReading(1, "pH", "4.05E+000", "14.00.12"),
      SeriesReading(1, "pH", std::nullopt, "14:00:15"),
      SeriesReading(1, "pH", " 6.90 ", "14:00:18"),
  };
  return readings;
}

// The point a record gives, from the parsers the series uses (record number and N agree in
// these tables).
SeriesPoint PointOf(int64_t n, const RecordValues& values) {
  // An absent value and a text that is no number both end as an empty value, but the point itself
  // is kept.
  return SeriesPoint{n, ParseClockSeconds(values.date, values.time),
                     values.value ? ParseReadingNumber(*values.value) : std::nullopt, 21.95, n};
}

class ReadingSeriesTest : public ::testing::Test {
 protected:
  // The readings in a new log table, record 7 deleted.
  void FillLog() {
    // The deleted record is the last one and holds a good pH reading for channel 1, so a reader
    // that ignored the deletion would show a fifth point there.
    log_.CreateLogTable(dir_.File("DATA 1.DBF"));
    for (const RecordValues& values : Readings()) log_.AppendLogRecord(values);
    log_.DeleteRecord(7);
  }

  // Must stay ahead of log_, whose initializer asks it for the path; it is also destroyed after
  // log_.
  TempDir dir_;
  LogTable log_{dir_.path(), nullptr};
};

TEST_F(ReadingSeriesTest, OneSeriesPerChannelAndUnitWithoutDeletedRecords) {
  FillLog();
  const ReadingSeriesSet set = ReadingSeriesSet::FromTable(log_.table());
  const auto& r = Readings();
  // Series stand in the order in which their first record was met, and the points in record order.
  EXPECT_THAT(set.series(), ElementsAre(ReadingSeries{1,
                                                      "pH",
                                                      {PointOf(1, r[0]), PointOf(4, r[3]),
                                                       PointOf(5, r[4]), PointOf(6, r[5])},
                                                      "H⁺"},
                                        ReadingSeries{1, "mV", {PointOf(2, r[1])}, "H⁺"},
                                        ReadingSeries{2, "pH", {PointOf(3, r[2])}, "H⁺"}));
  // Gaps stay gaps, and the other decimal separator and the exponent read as numbers.
  const ReadingSeries* ph = set.Find(1, "pH");
  ASSERT_NE(ph, nullptr);
  EXPECT_EQ(ph->points[1].value(), std::nullopt);
  EXPECT_EQ(ph->points[2].value(), 4.05);
  EXPECT_EQ(ph->points[3].value(), std::nullopt);
  EXPECT_EQ(set.Find(2, "pH")->points[0].value(), 7.01);
  EXPECT_EQ(set.Find(2, "mV"), nullptr);
}

TEST_F(ReadingSeriesTest, MeterClockIsAnOption) {
  FillLog();
  const ReadingSeriesSet set = ReadingSeriesSet::FromTable(log_.table(), SeriesClock::kMeter);
  for (const ReadingSeries& series : set.series()) {
    for (const SeriesPoint& point : series.points) {
      // All the sample readings share one meter time, while their computer times differ, so the
      // two clocks cannot be confused here.
      EXPECT_EQ(point.seconds(), ParseClockSeconds("04.03.09", "10:00:00"));
    }
  }
}

TEST_F(ReadingSeriesTest, AppendingGivesWhatATableWalkGives) {
  FillLog();
  ReadingSeriesSet appended;
  int64_t n = 0;
  for (const RecordValues& values : Readings()) {
    // The counter also runs over the skipped record, so the numbers match those in the table.
    if (++n != 7) appended.Append(n, n, values);
  }
  EXPECT_EQ(appended.series(), ReadingSeriesSet::FromTable(log_.table()).series());
  appended.Clear();
  EXPECT_TRUE(appended.series().empty());
  // Clearing has to forget the lookup by channel and unit as well as the series.
  EXPECT_EQ(appended.Find(1, "pH"), nullptr);
}

TEST_F(ReadingSeriesTest, ReadingInRunsGivesWhatAppendingGives) {
  // 3,000 records: channels 1 and 2 in pH and mV throughout, channel 3 only in the last third
  // (first met by a later run), channel 2's mV first with another ion; every eleventh record
  // deleted, every thirteenth value a placeholder, the date turning over.
  const std::string path = dir_.File("RUNS.DBF");
  DbfTable::Create(path, 3, 0, LogFieldDefs());
  DbfTable table;
  table.Open(path, OpenMode::kExclusive);
  table.set_sync_each_post(false);
  std::vector<RecordValues> readings;
  for (int i = 0; i < 3000; ++i) {
    char time[16];
    // Records are 4 seconds apart, 15 to a minute and 900 to an hour: i = 1000 gives 21:06:40.
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", (20 + i / 900) % 24, i / 15 % 60,
                  i * 4 % 60);
    // Even i go to channel 1 and odd ones to channel 2. From i = 2000 on, every fifth goes to
    // channel 3 instead.
    const int chan = i >= 2000 && i % 5 == 0 ? 3 : 1 + i % 2;
    // With i % 4 choosing the unit, the first four records already open both series of channels 1
    // and 2: pH at i = 0 and 1, mV at 2 and 3.
    RecordValues values = SeriesReading(chan, i % 4 < 2 ? "pH" : "mV",
                                        i % 13 == 0 ? "  -- " : std::to_string(i % 97) + ".25",
                                        time, i % 7 == 0 ? "22,10 °C" : "21,95 °C");
    if (chan == 2 && i < 1500) values.ion = "Ca²⁺";
    if (i >= 1200) values.date = "06.03.09";
    table.Append();
    // N equals the record number, which lets the expected set below pass the same number for both.
    table.SetField(kFieldN, int64_t{i + 1});
    table.SetField(kFieldChan, int64_t{values.chan});
    table.SetField(kFieldUnit, values.unit);
    table.SetField(kFieldIon, values.ion);
    table.SetField(kFieldValue, *values.value);
    table.SetField(kFieldT, *values.t);
    table.SetField(kFieldDevTime, *values.dev_time);
    table.SetField(kFieldDevDate, *values.dev_date);
    table.SetField(kFieldTime, values.time);
    table.SetField(kFieldDate, values.date);
    table.Post();
    readings.push_back(values);
  }
  // Record numbers start at 1, so 11, 22 and so on to 2992 are deleted, 272 in all.
  for (int recno = 11; recno <= 3000; recno += 11) {
    table.GoTo(recno);
    table.Delete();
  }
  table.Flush();
  // Built record by record without the table, as the measure for each way of dividing the reading.
  ReadingSeriesSet expected;
  for (int64_t recno = 1; recno <= 3000; ++recno) {
    if (recno % 11 != 0)
      expected.Append(recno, recno, readings[static_cast<std::size_t>(recno - 1)]);
  }
  // Three channels in two units each. Fewer would mean that the data no longer tests a series
  // first met late.
  ASSERT_EQ(expected.series().size(), 6u);
  // From one undivided run to 64, where a run has some 47 records on average and the points of one
  // series come from many runs.
  for (const std::size_t parts : {1u, 2u, 3u, 4u, 7u, 64u}) {
    SCOPED_TRACE(parts);
    ReadingSeriesSet read = ReadingSeriesSet::FromTable(table, SeriesClock::kComputer, parts);
    ASSERT_EQ(read.series(), expected.series());
    // The ion comes from the earliest record of the series, although records from i = 1500 on are
    // not given this one. Joining the runs must not let a later run's ion win.
    EXPECT_EQ(read.Find(2, "mV")->ion, "Ca²⁺");
    // Read in runs, the series grow on as any other.
    ReadingSeriesSet grown = expected;
    for (int64_t recno = 3001; recno <= 3050; ++recno) {
      // Reuses the readings from index 1 to 50 under new record numbers. Both sets get the same
      // ones, so they must stay equal.
      const RecordValues& values = readings[static_cast<std::size_t>(recno % 3000)];
      read.Append(recno, recno, values);
      grown.Append(recno, recno, values);
    }
    EXPECT_EQ(read.series(), grown.series());
  }
}

TEST_F(ReadingSeriesTest, ManySeriesEachKeepTheirOwnPoints) {
  // More series than a log usually has, interleaved record by record.
  constexpr int kChannels = 20;
  ReadingSeriesSet set;
  int64_t n = 0;
  // The second round meets only known pairs, so it must add points and no series.
  for (int round = 0; round < 2; ++round) {
    for (int chan = 1; chan <= kChannels; ++chan) {
      for (const char* unit : {"pH", "mV"}) {
        ++n;
        set.Append(n, n, SeriesReading(chan, unit, "1.5", "14:00:00"));
      }
    }
  }
  ASSERT_EQ(set.series().size(), 2u * kChannels);
  for (int chan = 1; chan <= kChannels; ++chan) {
    for (int u = 0; u < 2; ++u) {
      const ReadingSeries* series = set.Find(chan, u == 0 ? "pH" : "mV");
      ASSERT_NE(series, nullptr);
      // Compares addresses, so Find must return the very element of the list. Channel 3 in mV has
      // index 2 * 2 + 1 = 5.
      EXPECT_EQ(series, &set.series()[static_cast<std::size_t>(2 * (chan - 1) + u)]);
      // For channel 3 in mV the first record is 6, and the second comes one round of 40 records
      // later, at 46.
      const int64_t first = 2 * (chan - 1) + u + 1;
      ASSERT_EQ(series->points.size(), 2u);
      EXPECT_EQ(series->points[0].recno(), first);
      EXPECT_EQ(series->points[1].recno(), first + 2 * kChannels);
    }
  }
}

TEST_F(ReadingSeriesTest, FieldsOfAnotherKindReadAsTheTableDecodesThem) {
  // A table from another program with the log fields' names: N a text, UNIT a number, a VALUE
  // with a NUL after its number.
  const std::string path = dir_.File("other.dbf");
  // A copy of the usual definitions, changed only in kind and size, so the names are still found.
  std::vector<FieldDef> defs = LogFieldDefs();
  for (FieldDef& def : defs) {
    if (def.name == kFieldN) def.kind = FieldKind::kText;
    if (def.name == kFieldUnit) def.kind = FieldKind::kNumber;
    if (def.name == kFieldUnit) def.size = 5;
  }
  DbfTable::Create(path, 3, 0, defs);
  DbfTable table;
  table.Open(path, OpenMode::kExclusive);
  table.Append();
  table.SetField(kFieldN, std::string("12"));
  table.SetField(kFieldChan, int64_t{3});
  table.SetField(kFieldUnit, int64_t{7});
  // The length is passed because a string made from the literal alone would end at the NUL.
  table.SetField(kFieldValue, std::string("7.5\0x", 5));
  table.SetField(kFieldTime, std::string("14:00:00"));
  table.SetField(kFieldDate, std::string("04.03.24"));
  table.Post();
  const ReadingSeriesSet set = ReadingSeriesSet::FromTable(table);
  ASSERT_EQ(set.series().size(), 1u);
  const ReadingSeries& series = set.series()[0];
  EXPECT_EQ(series.chan, 3);
  EXPECT_EQ(series.unit, "");  // a number is no unit
  // N held the text "12", yet the point's n is 0, since a text is no number there. The value is
  // read up to the NUL, and the temperature, which was never set, stays empty.
  EXPECT_EQ(series.points,
            ChunkedArray<SeriesPoint>{
                SeriesPoint(0, ParseClockSeconds("04.03.24", "14:00:00"), 7.5, std::nullopt, 1)});
}

TEST_F(ReadingSeriesTest, TableWithoutTheLogFieldsIsRefused) {
  const std::string path = dir_.File("other.dbf");
  DbfTable::Create(path, 3, 0, {FieldDef{"NAME", FieldKind::kText, 10, {}}});
  DbfTable table;
  table.Open(path, OpenMode::kReadOnly);
  try {
    ReadingSeriesSet::FromTable(table);
    // FAIL records the failure and returns without throwing, so the handler below sees only the
    // reader's own error.
    FAIL() << "a table without the log fields was read";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), HasSubstr("Field not found: \"N\""));
  }
}

TEST_F(ReadingSeriesTest, FollowerTracksAppendsEditsDeletesAndClose) {
  // Created before the log has a table, so it has to pick up the table and its records from the
  // notices alone.
  LogSeriesFollower follower(log_);
  EXPECT_TRUE(follower.series().series().empty());
  FillLog();
  // Walks the table anew at each call, so it reflects the change just made.
  auto expected = [&] { return ReadingSeriesSet::FromTable(log_.table()).series(); };
  EXPECT_EQ(follower.series().series(), expected());
  ASSERT_EQ(follower.series().Find(1, "pH")->points.size(), 4u);

  log_.AppendLogRecord(SeriesReading(3, "mV", " 12.5 ", "14:00:21"));
  EXPECT_EQ(follower.series().series(), expected());

  // A text that is no number empties the value but keeps the point in its place.
  log_.SetFieldText(1, kFieldValue, "broken probe");
  EXPECT_EQ(follower.series().Find(1, "pH")->points[0].value(), std::nullopt);
  EXPECT_EQ(follower.series().series(), expected());

  // Record 2 is the only mV reading of channel 1, so the whole series must go rather than stay
  // without points.
  log_.DeleteRecord(2);
  EXPECT_EQ(follower.series().Find(1, "mV"), nullptr);
  EXPECT_EQ(follower.series().series(), expected());

  log_.DisableControls();  // held notices reach the follower once released
  log_.AppendLogRecord(SeriesReading(1, "pH", " 6.95 ", "14:00:24"));
  log_.EnableControls();
  EXPECT_EQ(follower.series().series(), expected());

  log_.CloseLogTable();
  EXPECT_TRUE(follower.series().series().empty());
}

TEST_F(ReadingSeriesTest, FollowerHoldsEachRecordOnceWhateverOrderTheNoticesComeIn) {
  // Appends, edits of notes and values and deletes, at random, some of them held as while a
  // worker runs (a note typed while a reading arrives): whenever the notices have been
  // delivered, the follower's series are those of a fresh walk of the table.
  log_.CreateLogTable(dir_.File("DATA 1.DBF"));
  LogSeriesFollower follower(log_);
  // The fixed seed repeats the same steps on each run with the same standard library, so a failing
  // step number can be looked into.
  std::mt19937 random(26);
  auto pick = [&](int below) { return std::uniform_int_distribution<int>(0, below - 1)(random); };
  int appended = 0;
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE(step);
    // Asked for anew at each step, since the steps below must pick a record that is not deleted.
    const std::vector<int64_t> active = log_.ActiveRecordNumbers();
    // Without such a record only 0 and 1 can come up, the appends; the edits and the delete would
    // index an empty list.
    switch (pick(active.empty() ? 2 : 7)) {
      case 0:
      case 1: {
        char time[16];
        // Three seconds apart, 20 to a minute: the reading after 25 others gets 14:01:15.
        std::snprintf(time, sizeof time, "14:%02d:%02d", appended / 20 % 60, appended * 3 % 60);
        const std::string value = " " + std::to_string(appended % 9) + ".5 ";
        log_.AppendLogRecord(SeriesReading(1 + pick(2), pick(3) == 0 ? "mV" : "pH", value, time));
        ++appended;
        break;
      }
      case 2:
      case 3:
        // A note is no part of a series, so this notice must neither add the record a second time
        // nor drop it.
        log_.SetFieldText(active[pick(static_cast<int>(active.size()))], kFieldNote, "заметка");
        break;
      case 4:
        // Gives the record either a number or a placeholder, so points gain and lose their values
        // in place.
        log_.SetFieldText(active[pick(static_cast<int>(active.size()))], kFieldValue,
                          pick(2) == 0 ? " 3.25 " : "  -- ");
        break;
      case 5:
        log_.DeleteRecord(active[pick(static_cast<int>(active.size()))]);
        break;
      case 6:
        // Toggles the holding of notices, so a random number of changes piles up before they are
        // released together.
        if (log_.ControlsDisabled()) {
          log_.EnableControls();
        } else {
          log_.DisableControls();
        }
        break;
    }
    // While notices are held the follower may lag behind the table, so the two are compared only
    // once they are delivered.
    if (!log_.ControlsDisabled()) {
      ASSERT_EQ(follower.series().series(), ReadingSeriesSet::FromTable(log_.table()).series());
    }
  }
  // About two steps in seven append, some 170 of 600; far fewer would leave too little to edit and
  // delete.
  ASSERT_GT(appended, 100);
}

TEST_F(ReadingSeriesTest, FollowerOfATableWithoutTheLogFieldsHasNoSeries) {
  const std::string path = dir_.File("other.dbf");
  DbfTable::Create(path, 3, 0, {FieldDef{"NAME", FieldKind::kText, 10, {}}});
  LogSeriesFollower follower(log_);
  // The follower is listening during the refused opening, which must leave it empty and must not
  // throw anything else.
  EXPECT_THROW(log_.OpenLogTable(path), Error);  // the log refuses it
  EXPECT_TRUE(follower.series().series().empty());
}

}  // namespace
}  // namespace ionlog

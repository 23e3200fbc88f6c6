// The mirror in the program's own process against a real server: records appended, edited and
// deleted reach it once; a stopped server loses nothing; a table reopened later is completed
// from the table itself; a new table over an old file keeps the old readings apart.
#include "mirror/mirror.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "log/table/log_table.h"
#include "mirror/log_mirror.h"
#include "mirror/mirror_schema.h"
#include "mirror/mirror_status_text.h"
#include "mirror_server.h"
#include "mirrored_log.h"
#include "support/temp_dir.h"

namespace ionlog {
namespace {

using testing::MirroredLog;
using testing::MirrorServerTest;
using testing::QuickRetry;
using testing::Reading;

class MirrorTest : public MirrorServerTest {
 protected:
  int64_t Rows(const std::string& where = "true") {
    return std::stoll(Query("SELECT count(*) FROM ionlog_readings WHERE " + where));
  }
  // Every record number once, and the count.
  void ExpectEachOnce(int64_t count) {
    EXPECT_EQ(Rows(), count);
    EXPECT_EQ(Query("SELECT count(DISTINCT (table_birth, recno)) FROM ionlog_readings"),
              std::to_string(count));
  }

  TempDir dir_;
};

TEST_F(MirrorTest, AppendedEditedAndDeletedRecordsArriveOnceWithTypedValues) {
  MirroredLog mirrored(Target(), "bench-7");
  LogTable& log = mirrored.log;
  Mirror& mirror = mirrored.mirror;
  mirrored.follower.set_port("/dev/ttyUSB0");
  log.CreateLogTable(dir_.File("a.dbf"));
  for (int i = 1; i <= 5; ++i) log.AppendLogRecord(Reading(i));
  log.SetFieldText(2, "NOTE", "калибровка");
  // Cut inside a character, as a text too long for its field is.
  log.SetFieldText(4, "NOTE", "слово\xD0");
  log.DeleteRecord(3);
  ASSERT_TRUE(mirror.WaitUntilIdle(std::chrono::seconds(30))) << MirrorStatusText(mirror.Status());

  ExpectEachOnce(5);
  EXPECT_EQ(Query("SELECT string_agg(format('%s|%s|%s|%s|%s|%s|%s', recno, n, value, "
                  "temperature, computer_time, meter_time, deleted), ';' ORDER BY recno) "
                  "FROM ionlog_readings"),
            "1|1|101.5|22.5|2026-12-16 10:00:01|2026-12-16 10:00:00|f;"
            "2|2|102.5|22.5|2026-12-16 10:00:02|2026-12-16 10:00:00|f;"
            "3|3|103.5|22.5|2026-12-16 10:00:03|2026-12-16 10:00:00|t;"
            "4|4|104.5|22.5|2026-12-16 10:00:04|2026-12-16 10:00:00|f;"
            "5|5|105.5|22.5|2026-12-16 10:00:05|2026-12-16 10:00:00|f");
  EXPECT_EQ(Query("SELECT note FROM ionlog_readings WHERE recno = 2"), "калибровка");
  EXPECT_EQ(Query("SELECT note FROM ionlog_readings WHERE recno = 4"), "слово\uFFFD");
  EXPECT_EQ(Query("SELECT DISTINCT computer || ' ' || port || ' ' || ndev || ' ' || unit "
                  "FROM ionlog_readings"),
            "bench-7 /dev/ttyUSB0 4021 мВ");
  EXPECT_EQ(Query("SELECT DISTINCT table_path FROM ionlog_readings"),
            SystemPath(dir_.File("a.dbf")));
  EXPECT_EQ(
      Query("SELECT string_agg(version::text, ',' ORDER BY version) FROM ionlog_schema_version"),
      "1,2");
  const MirrorStatus status = mirror.Status();
  EXPECT_TRUE(status.connected);
  EXPECT_EQ(status.waiting, 0);
  EXPECT_EQ(status.last_error, "");
  EXPECT_EQ(status.delayed_rows, 8);  // five appends, two edits and a delete
  EXPECT_GT(status.delay_longest.count(), 0);
}

TEST_F(MirrorTest, AStoppedServerLosesNothingAndDuplicatesNothing) {
  MirroredLog mirrored(Target(), "bench-1");
  LogTable& log = mirrored.log;
  Mirror& mirror = mirrored.mirror;
  log.CreateLogTable(dir_.File("a.dbf"));
  for (int i = 1; i <= 3; ++i) log.AppendLogRecord(Reading(i));
  ASSERT_TRUE(mirror.WaitUntilIdle(std::chrono::seconds(30)));

  cluster().Stop();
  for (int i = 4; i <= 10; ++i) log.AppendLogRecord(Reading(i));
  log.SetFieldText(2, "NOTE", "edited while the server was away");
  ASSERT_TRUE(WaitFor([&] {
    const MirrorStatus status = mirror.Status();
    return !status.connected && !status.last_error.empty();
  }));
  const MirrorStatus away = mirror.Status();
  EXPECT_EQ(away.waiting, 8);
  EXPECT_NE(MirrorStatusText(away).find("ждут отправки: 8"), std::string::npos);
  EXPECT_EQ(log.ActiveRecordNumbers().size(), 10u);  // logging went on locally

  cluster().Start();
  ASSERT_TRUE(mirror.WaitUntilIdle(std::chrono::seconds(30))) << MirrorStatusText(mirror.Status());
  ExpectEachOnce(10);
  EXPECT_EQ(Query("SELECT note FROM ionlog_readings WHERE recno = 2"),
            "edited while the server was away");
  EXPECT_TRUE(mirror.Status().connected);
  EXPECT_EQ(mirror.Status().last_error, "");
}

TEST_F(MirrorTest, ALongOutageHoldsFewRowsInMemoryAndLosesNone) {
  MirrorOptions options = QuickRetry();
  options.most_waiting = 4;
  MirroredLog mirrored(Target(), "bench-1", options);
  LogTable& log = mirrored.log;
  Mirror& mirror = mirrored.mirror;
  log.CreateLogTable(dir_.File("a.dbf"));
  log.AppendLogRecord(Reading(1));
  ASSERT_TRUE(mirror.WaitUntilIdle(std::chrono::seconds(30)));

  cluster().Stop();
  for (int i = 2; i <= 13; ++i) log.AppendLogRecord(Reading(i));
  log.DeleteRecord(2);
  const MirrorStatus away = mirror.Status();
  EXPECT_EQ(away.waiting, 4);  // the rest is left to a comparison of the table
  EXPECT_TRUE(away.comparing);

  cluster().Start();
  ASSERT_TRUE(mirror.WaitUntilIdle(std::chrono::seconds(30))) << MirrorStatusText(mirror.Status());
  ExpectEachOnce(13);
  EXPECT_EQ(Rows("deleted"), 1);
  EXPECT_FALSE(mirror.Status().comparing);
}

TEST_F(MirrorTest, AReopenedTableSendsWhatTheServerLacksAndNothingTwice) {
  const std::string path = dir_.File("a.dbf");
  {
    MirroredLog mirrored(Target(), "bench-1");
    LogTable& log = mirrored.log;
    Mirror& mirror = mirrored.mirror;
    log.CreateLogTable(path);
    for (int i = 1; i <= 4; ++i) log.AppendLogRecord(Reading(i));
    ASSERT_TRUE(mirror.WaitUntilIdle(std::chrono::seconds(30)));
  }
  {
    // The program ran without the mirror: more readings, an edit and a delete.
    LogTable log("", nullptr);
    log.OpenLogTable(path);
    for (int i = 5; i <= 9; ++i) log.AppendLogRecord(Reading(i));
    log.SetFieldText(1, "NOTE", "later");
    log.DeleteRecord(2);
  }
  MirroredLog mirrored(Target(), "bench-1");
  LogTable& log = mirrored.log;
  Mirror& mirror = mirrored.mirror;
  log.OpenLogTable(path);
  ASSERT_TRUE(mirror.WaitUntilIdle(std::chrono::seconds(30))) << MirrorStatusText(mirror.Status());
  ExpectEachOnce(9);
  EXPECT_EQ(mirror.Status().sent, 7);  // five new, one edited, one deleted
  EXPECT_EQ(Query("SELECT note FROM ionlog_readings WHERE recno = 1"), "later");
  EXPECT_EQ(Rows("deleted"), 1);

  // Open again: nothing differs, nothing is sent.
  log.OpenLogTable(path);
  ASSERT_TRUE(mirror.WaitUntilIdle(std::chrono::seconds(30)));
  EXPECT_EQ(mirror.Status().sent, 7);
}

TEST_F(MirrorTest, ANewTableOverAnOldFileKeepsTheOldReadings) {
  const std::string path = dir_.File("a.dbf");
  MirroredLog mirrored(Target(), "bench-1");
  LogTable& log = mirrored.log;
  Mirror& mirror = mirrored.mirror;
  log.CreateLogTable(path);
  for (int i = 1; i <= 3; ++i) log.AppendLogRecord(Reading(i));
  log.CreateLogTable(path);  // replaces the file: numbering starts at 1 again
  for (int i = 11; i <= 12; ++i) log.AppendLogRecord(Reading(i));
  ASSERT_TRUE(mirror.WaitUntilIdle(std::chrono::seconds(30)));
  EXPECT_EQ(Rows(), 5);
  EXPECT_EQ(Query("SELECT count(DISTINCT table_birth) FROM ionlog_readings"), "2");
  EXPECT_EQ(Query("SELECT string_agg(value_text, ' ' ORDER BY computer_time) FROM "
                  "ionlog_readings"),
            "101,5 102,5 103,5 111,5 112,5");
}

TEST_F(MirrorTest, ProgramsStartingTogetherApplyTheSchemaOnce) {
  std::vector<std::thread> programs;
  std::vector<std::string> errors(4);
  for (size_t i = 0; i < errors.size(); ++i) {
    programs.emplace_back([&, i] {
      try {
        PgConnection connection(Target(), "test");
        EnsureMirrorSchema(connection);
      } catch (const std::exception& error) {
        errors[i] = error.what();
      }
    });
  }
  for (std::thread& program : programs) program.join();
  for (const std::string& error : errors) EXPECT_EQ(error, "");
  EXPECT_EQ(Query("SELECT count(*) FROM ionlog_schema_version"),
            std::to_string(MirrorSchemaVersion()));
}

TEST_F(MirrorTest, ARoleThatMayOnlyReadAndWriteTheReadingsServesOnceTheSchemaIsThere) {
  MirroredLog mirrored(
      RoleWith("bench_writer", {"GRANT SELECT, INSERT, UPDATE ON ionlog_readings TO bench_writer",
                                "GRANT SELECT ON ionlog_schema_version TO bench_writer",
                                "GRANT USAGE ON SEQUENCE ionlog_readings_id_seq TO bench_writer"}),
      "bench-1");
  mirrored.log.CreateLogTable(dir_.File("a.dbf"));
  mirrored.log.AppendLogRecord(Reading(1));
  ASSERT_TRUE(mirrored.mirror.WaitUntilIdle(std::chrono::seconds(30)))
      << MirrorStatusText(mirrored.mirror.Status());
  EXPECT_EQ(Rows(), 1);
}

TEST_F(MirrorTest, ARefusedWriteIsReportedAndItsRowsWait) {
  MirroredLog mirrored(
      RoleWith("bench_reader",
               {"GRANT SELECT ON ionlog_readings, ionlog_schema_version TO bench_reader"}),
      "bench-1");
  mirrored.log.CreateLogTable(dir_.File("a.dbf"));
  for (int i = 1; i <= 3; ++i) mirrored.log.AppendLogRecord(Reading(i));
  ASSERT_TRUE(WaitFor([&] { return !mirrored.mirror.Status().last_error.empty(); }));
  const MirrorStatus status = mirrored.mirror.Status();
  EXPECT_NE(status.last_error.find("сервер базы данных отказал в записи"), std::string::npos)
      << status.last_error;
  EXPECT_EQ(status.waiting, 3);
  EXPECT_EQ(Rows(), 0);
}

TEST_F(MirrorTest, AWrongDatabaseIsReportedAndRowsWait) {
  MirrorTarget target = Target();
  target.connection = cluster().Conninfo("no_such_database");
  MirroredLog mirrored(target, "bench-1");
  LogTable& log = mirrored.log;
  Mirror& mirror = mirrored.mirror;
  log.CreateLogTable(dir_.File("a.dbf"));
  log.AppendLogRecord(Reading(1));
  ASSERT_TRUE(WaitFor([&] { return !mirror.Status().last_error.empty(); }));
  EXPECT_NE(mirror.Status().last_error.find("нет такой базы данных"), std::string::npos)
      << mirror.Status().last_error;
  EXPECT_EQ(mirror.Status().waiting, 1);
  EXPECT_FALSE(mirror.WaitUntilIdle(std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace ionlog

// The mirror's row as the server gets it, the refusal of passwords in its settings and the plain
// words of its connection failures; no server needed.
#include "mirror/mirror_row.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "log/table/log_table.h"
#include "mirror/mirror_status_text.h"
#include "mirror/mirror_target.h"
#include "mirror/pg_connection.h"
#include "platform/error.h"
#include "platform/path.h"
#include "support/temp_dir.h"

namespace ionlog {
namespace {

RecordValues Reading(std::string value, std::string t, std::string date, std::string time) {
  RecordValues values;
  values.ndev = 1234;
  values.mode = 7;
  values.chan = 2;
  values.unit = "pH";
  values.ion = "H";
  values.value = std::move(value);
  values.t = std::move(t);
  values.dev_time = "14:07:00";
  values.dev_date = "05.03.09";
  values.time = std::move(time);
  values.date = std::move(date);
  return values;
}

// Parameter positions of MirrorRowParameters.
enum Param {
  kRecno = 3,
  kPort = 4,
  kN = 5,
  kNdev = 6,
  kChan = 8,
  kValueText = 11,
  kValue = 12,
  kTemperature = 14,
  kMeterTime = 17,
  kComputerTime = 20,
  kNote = 21,
  kDeleted = 22
};

TEST(MirrorRowTest, TypedValuesReadFromTheTextsAndGapsBecomeNull) {
  struct Case {
    const char* value;
    const char* t;
    const char* date;
    const char* time;
    PgParam number, temperature, computer_time;
  };
  const Case cases[] = {
      {"6.86", "21.95 °C", "05.03.09", "14:07:09", "6.86", "21.95", "2009-03-05 14:07:09"},
      {"-1,23E-002", "21,5 °C", "31.12.99", "23.59.59", "-0.0123", "21.5", "2099-12-31 23:59:59"},
      {"  -- ", "", "29.02.24", "00:00:00", std::nullopt, std::nullopt, "2024-02-29 00:00:00"},
      {"+INF", "x", "30.02.24", "00:00:00", std::nullopt, std::nullopt, std::nullopt},
      {"", "", "", "", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TempDir dir;
    LogTable log("", nullptr);
    log.CreateLogTable(dir.File("t.dbf"));
    log.AppendLogRecord(Reading(c.value, c.t, c.date, c.time));
    const MirrorFields fields(log.table());
    const MirrorRow row = fields.Read(log.table(), 1);
    const MirrorOrigin origin = MakeMirrorOrigin(log.table(), "bench-1", "");
    const std::vector<PgParam> params = MirrorRowParameters(origin, row);
    EXPECT_EQ(params[kRecno], "1");
    EXPECT_EQ(params[kPort], std::nullopt);
    EXPECT_EQ(params[kN], "1");
    EXPECT_EQ(params[kNdev], "1234");
    EXPECT_EQ(params[kChan], "2");
    EXPECT_EQ(params[kValueText], c.value == std::string("  -- ") ? "  --" : c.value);
    EXPECT_EQ(params[kValue], c.number);
    EXPECT_EQ(params[kTemperature], c.temperature);
    EXPECT_EQ(params[kMeterTime], "2009-03-05 14:07:00");
    EXPECT_EQ(params[kComputerTime], c.computer_time);
    EXPECT_EQ(params[kNote], "Здесь можно оставить пояснения");
    EXPECT_EQ(params[kDeleted], "false");
    EXPECT_EQ(origin.table_birth, std::string(c.date) + " " + c.time);
    EXPECT_EQ(origin.table_path, SystemPath(dir.File("t.dbf")));
  }
}

TEST(MirrorRowTest, TextsTheServerWouldRefuseAreCleanedAndOverlongNumbersDropped) {
  TempDir dir;
  LogTable log("", nullptr);
  log.CreateLogTable(dir.File("t.dbf"));
  log.AppendLogRecord(Reading("1", "", "05.03.09", "14:07:09"));
  MirrorRow row = MirrorFields(log.table()).Read(log.table(), 1);
  row.texts[0] = "99999999999";  // N of a damaged table: more than an integer column takes
  row.texts[12] = "слово\xD0";   // cut inside a character
  row.texts[5] = std::string("a") + '\x01' + "b";
  const std::vector<PgParam> params =
      MirrorRowParameters(MakeMirrorOrigin(log.table(), "bench\xFF", ""), row);
  EXPECT_EQ(params[kN], std::nullopt);
  EXPECT_EQ(params[kNote], "слово\uFFFD");
  EXPECT_EQ(params[10], "a\uFFFDb");
  EXPECT_EQ(params[0], "bench\uFFFD");
}

TEST(MirrorRowTest, ContentDigestChangesWithAnyTextAndTheDeletedFlag) {
  MirrorRow row;
  row.texts[12] = "note";
  const int64_t original = row.ContentHash();
  MirrorRow edited = row;
  edited.texts[12] = "note!";
  MirrorRow deleted = row;
  deleted.deleted = true;
  MirrorRow shifted = row;  // the same bytes in another field must differ too
  shifted.texts[12] = "";
  shifted.texts[11] = "note";
  EXPECT_EQ(MirrorRow(row).ContentHash(), original);
  EXPECT_NE(edited.ContentHash(), original);
  EXPECT_NE(deleted.ContentHash(), original);
  EXPECT_NE(shifted.ContentHash(), original);
}

TEST(MirrorRowTest, TableBirthIsTheFirstRecordsMomentAndEmptyWithoutRecords) {
  TempDir dir;
  LogTable log("", nullptr);
  log.CreateLogTable(dir.File("t.dbf"));
  EXPECT_EQ(MakeMirrorOrigin(log.table(), "c", "").table_birth, "");
  log.AppendLogRecord(Reading("1", "", "01.02.03", "04:05:06"));
  log.AppendLogRecord(Reading("2", "", "07.08.09", "10:11:12"));
  log.DeleteRecord(1);  // a deleted first record still names the table
  EXPECT_EQ(MakeMirrorOrigin(log.table(), "c", "").table_birth, "01.02.03 04:05:06");
}

TEST(MirrorRowTest, TablePathIsAbsoluteNormalAndKeepsCyrillicNames) {
  TempDir dir;
  std::filesystem::create_directory(PathFromUtf8(dir.File("Данные")));
  const std::string expected = SystemPath(dir.File("Данные/ЖУРНАЛ 1.DBF"));
  EXPECT_EQ(MirrorTablePath(dir.File("Данные/ЖУРНАЛ 1.DBF")), expected);
  EXPECT_EQ(MirrorTablePath(dir.File("x/../Данные/./ЖУРНАЛ 1.DBF")), expected);
  // A relative path is taken from the working folder.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(PathFromUtf8(dir.File("Данные")));
  const std::string relative = MirrorTablePath("ЖУРНАЛ 1.DBF");
  std::filesystem::current_path(before);
  EXPECT_EQ(relative, expected);
}

TEST(MirrorTargetTest, APasswordInTheConnectionStringIsRefused) {
  struct Case {
    MirrorTarget target;
    bool accepted;
  };
  const Case cases[] = {
      {{"lab", ""}, true},
      {{"", "host=db.lab dbname=ionlog user=bench"}, true},
      {{"", "postgresql://bench@db.lab/ionlog"}, true},
      {{"", "host=db.lab password=secret"}, false},
      {{"", "postgresql://bench:secret@db.lab/ionlog"}, false},
      {{"", "host='db.lab"}, false},    // does not parse
      {{"lab", "host=db.lab"}, false},  // both
      {{"", ""}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.Name());
    if (c.accepted) {
      EXPECT_NO_THROW(ValidateMirrorTarget(c.target));
    } else {
      try {
        ValidateMirrorTarget(c.target);
        ADD_FAILURE() << "accepted";
      } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()).find("secret"), std::string::npos);
      }
    }
  }
}

TEST(MirrorTargetTest, ConnectionFailuresInPlainWords) {
  struct Case {
    const char* libpq;
    const char* plain;
  };
  const Case cases[] = {
      {"connection to server on socket \"/tmp/.s.PGSQL.5432\" failed: FATAL:  password "
       "authentication failed for user \"bench\"\n",
       "сервер базы данных отклонил пароль"},
      {"connection to server failed: fe_sendauth: no password supplied\n",
       "требует пароль, а в файле паролей .pgpass его нет"},
      {"definition of service \"lab\" not found\n", "служба не найдена"},
      {"connection to server on socket \"/x\" failed: No such file or directory\n",
       "нет связи с сервером базы данных"},
  };
  for (const Case& c : cases) {
    const std::string text = ConnectionFailureText(c.libpq);
    EXPECT_NE(text.find(c.plain), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  }
}

TEST(MirrorStatusTextTest, SaysLinkWaitingRowsAndError) {
  MirrorStatus status;
  EXPECT_EQ(MirrorStatusText(status), "БД: подключение…");
  status.connected = true;
  EXPECT_EQ(MirrorStatusText(status), "БД: подключено");
  status.connected = false;
  status.waiting = 12;
  status.last_error = "нет связи с сервером базы данных";
  EXPECT_EQ(MirrorStatusText(status),
            "БД: нет связи, ждут отправки: 12 — нет связи с сервером базы данных");
}

TEST(MirrorStatusTextTest, DeliveryTellsSentRowsAndTheirDelayInMilliseconds) {
  MirrorStatus status;
  status.sent = 3;
  EXPECT_EQ(MirrorDeliveryText(status), "БД: отправлено 3");
  status.delayed_rows = 2;
  status.delay_total = std::chrono::microseconds(9000);
  status.delay_longest = std::chrono::microseconds(6600);
  EXPECT_EQ(MirrorDeliveryText(status),
            "БД: отправлено 3, задержка до сервера: средняя 5 мс, наибольшая 7 мс");
}

}  // namespace
}  // namespace ionlog

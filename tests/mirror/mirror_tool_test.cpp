// The tool's mirror against a real server: collect --mirror (alone, two at once, with the server
// away, with a wrong password) and the repeatable backfill `mirror TABLE`.
#include <gtest/gtest.h>
#include <stdlib.h>

#if defined(_WIN32)
#include <windows.h>
// after windows.h
#include <shlobj.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "dbf/dbf_table.h"
#include "mirror_server.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace ionlog {
namespace {

using testing::MirrorServerTest;
using testing::PgCluster;
using testing::ProgramRun;
using testing::RunTool;

// Sets (or, given no value, removes) an environment variable for the life of the object (the
// tool inherits it); the value before is restored after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    Set(value);
  }
  ~ScopedEnv() { Set(before_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Set(const std::optional<std::string>& value) const {
#if defined(_WIN32)
    ::_putenv_s(name_, value ? value->c_str() : "");  // "" removes it
#else
    if (value)
      ::setenv(name_, value->c_str(), 1);
    else
      ::unsetenv(name_);
#endif
  }

  const char* name_;
  std::optional<std::string> before_;
};

class MirrorToolTest : public MirrorServerTest {
 protected:
  void SetUp() override {
    MirrorServerTest::SetUp();
    if (IsSkipped()) return;
    WriteService(PgCluster::kSuperuser);
  }

  // The service "bench" of pg_service.conf names this test's database as `user`.
  void WriteService(const std::string& user) {
    std::ofstream(dir_.File("pg_service.conf"), std::ios::trunc)
        << "[bench]\nhost=" << cluster().host() << "\nport=" << cluster().port()
        << "\ndbname=" << database() << "\nuser=" << user << "\n";
  }

  ProgramRun Collect(const std::string& table, int count, const std::string& more = "") {
    std::vector<std::string> args{"collect",        "--port",  "SIM",
                                  "--virtual-time", "--count", std::to_string(count),
                                  "--mirror",       "bench"};
    if (!more.empty()) args.insert(args.end(), {"--mirror-wait", more});
    args.push_back(table);
    return RunTool(args);
  }

  // The database owned by the role that must give a password, which the service now names.
  void UsePasswordRole() {
    try {
      Query(std::string("CREATE ROLE ") + PgCluster::kPasswordRole + " LOGIN PASSWORD '" +
            PgCluster::kPassword + "'");
    } catch (const Error&) {
      // made by an earlier test of this binary
    }
    Query("ALTER DATABASE " + database() + " OWNER TO " + PgCluster::kPasswordRole);
    WriteService(PgCluster::kPasswordRole);
  }

  // A password file with one line for the password role; libpq ignores a password file that
  // others can read (on Linux).
  static void WritePasswordFile(const std::filesystem::path& file, const std::string& password) {
    std::ofstream(file, std::ios::trunc)
        << "*:*:*:" << PgCluster::kPasswordRole << ":" << password << "\n";
    std::filesystem::permissions(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }

  int64_t Rows(const std::string& where = "true") {
    return std::stoll(Query("SELECT count(*) FROM ionlog_readings WHERE " + where));
  }

  TempDir dir_;
  ScopedEnv service_file_{"PGSERVICEFILE", dir_.File("pg_service.conf")};
  ScopedEnv no_password_file_{"PGPASSFILE", dir_.File("no.pgpass")};
};

TEST_F(MirrorToolTest, EveryReadingOfACollectRunArrivesOnce) {
  const std::string table = dir_.File("bench.dbf");
  const ProgramRun run = Collect(table, 20);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("БД: подключено"), std::string::npos) << run.err;
  EXPECT_EQ(Rows(), 20);
  // The server holds what the table holds, record for record.
  const ProgramRun dump = RunTool({"dump", table});
  std::string expected;
  for (int n = 1; n <= 20; ++n) expected += (n > 1 ? "," : "") + std::to_string(n);
  EXPECT_EQ(Query("SELECT string_agg(n::text, ',' ORDER BY recno) FROM ionlog_readings"), expected);
  EXPECT_EQ(Query("SELECT count(DISTINCT recno) FROM ionlog_readings WHERE port = 'SIM' AND "
                  "value IS NOT NULL AND computer_time IS NOT NULL"),
            "20");
  EXPECT_NE(dump.out.find(Query("SELECT value_text FROM ionlog_readings WHERE recno = 20")),
            std::string::npos);
}

TEST_F(MirrorToolTest, TwoCollectProcessesFillOneDatabase) {
  TempDir other;  // the second bench's folder
  ProgramRun first, second;
  std::thread a([&] { first = Collect(dir_.File("bench.dbf"), 15); });
  std::thread b([&] { second = Collect(other.File("bench.dbf"), 25); });
  a.join();
  b.join();
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(Rows(), 40);
  EXPECT_EQ(Rows("table_path = '" + SystemPath(dir_.File("bench.dbf")) + "'"), 15);
  EXPECT_EQ(Query("SELECT count(DISTINCT (table_path, recno)) FROM ionlog_readings"), "40");
}

TEST_F(MirrorToolTest, ReadingsOfARunWithoutTheServerArriveWithTheNextRun) {
  const std::string table = dir_.File("bench.dbf");
  cluster().Stop();
  const ProgramRun away = Collect(table, 6, "0");
  cluster().Start();
  ASSERT_EQ(away.status, 0) << away.err;  // logging does not depend on the server
  EXPECT_NE(away.err.find("нет связи с сервером базы данных"), std::string::npos) << away.err;
  EXPECT_NE(away.err.find("отправлено не всё"), std::string::npos) << away.err;

  const ProgramRun back = Collect(table, 4);
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(Rows(), 10);
  EXPECT_EQ(Query("SELECT count(DISTINCT recno) FROM ionlog_readings"), "10");
}

TEST_F(MirrorToolTest, AWrongPasswordIsReportedAndLoggingGoesOn) {
  UsePasswordRole();
  const std::string pgpass = dir_.File("no.pgpass");
  WritePasswordFile(pgpass, "wrong staple");
  const std::string table = dir_.File("bench.dbf");
  const ProgramRun refused = Collect(table, 5, "1");
  ASSERT_EQ(refused.status, 0) << refused.err;
  EXPECT_NE(refused.err.find("сервер базы данных отклонил пароль"), std::string::npos)
      << refused.err;
  EXPECT_EQ(refused.err.find("wrong staple"), std::string::npos);
  const std::string dump = RunTool({"dump", table}).out;
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 1 + 5);  // title line and the readings

  WritePasswordFile(pgpass, PgCluster::kPassword);
  const ProgramRun accepted = Collect(table, 1);
  ASSERT_EQ(accepted.status, 0) << accepted.err;
  EXPECT_EQ(Rows(), 6);  // the five that waited and the new one
}

#if defined(_WIN32)
// Without PGPASSFILE, libpq on Windows reads %APPDATA%\postgresql\pgpass.conf (the user's
// Application Data folder as the shell names it); here the Wine prefix's.
TEST_F(MirrorToolTest, OnWindowsThePasswordComesFromPgpassConfInAppData) {
  UsePasswordRole();
  wchar_t appdata[MAX_PATH] = {};
  ASSERT_EQ(::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, appdata), S_OK);
  const std::filesystem::path folder = std::filesystem::path(appdata) / "postgresql";
  const std::filesystem::path pgpass = folder / "pgpass.conf";
  ASSERT_FALSE(std::filesystem::exists(pgpass)) << "a password file is in the way: " << pgpass;
  std::filesystem::create_directories(folder);
  struct RemovedAfter {
    std::filesystem::path file;
    ~RemovedAfter() {
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
    }
  } removed_after{pgpass};
  ScopedEnv default_file("PGPASSFILE", std::nullopt);
  const std::string table = dir_.File("bench.dbf");

  const ProgramRun without = Collect(table, 2, "1");
  ASSERT_EQ(without.status, 0) << without.err;
  EXPECT_NE(without.err.find("требует пароль"), std::string::npos) << without.err;

  WritePasswordFile(pgpass, PgCluster::kPassword);
  const ProgramRun with = Collect(table, 3);
  ASSERT_EQ(with.status, 0) << with.err;
  EXPECT_NE(with.err.find("БД: подключено"), std::string::npos) << with.err;
  EXPECT_EQ(Rows(), 5);  // the two that waited and the three new ones
}
#endif

TEST_F(MirrorToolTest, ABackfillRepeatedSendsNothingTwice) {
  const std::string table = dir_.File("old.dbf");
  ASSERT_EQ(RunTool({"collect", "--port", "SIM", "--virtual-time", "--count", "12", table}).status,
            0);
  const ProgramRun first = RunTool({"mirror", table, "--service", "bench"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "records\t12\nsent\t12\n");
  const ProgramRun again = RunTool({"mirror", table, "--service", "bench"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "records\t12\nsent\t0\n");
  EXPECT_EQ(Rows(), 12);
  EXPECT_EQ(Query("SELECT count(*) FROM ionlog_readings WHERE port IS NULL"), "12");
}

TEST_F(MirrorToolTest, ACollectRunWithTheTrailSendsItsJournalAndABackfillAddsNothing) {
  const std::string table = dir_.File("trail.dbf");
  const ProgramRun run = RunTool({"collect", "--port", "SIM", "--virtual-time", "--count", "4",
                                  "--audit", "--mirror", "bench", table});
  ASSERT_EQ(run.status, 0) << run.err;
  std::ifstream in(table + ".audit", std::ios::binary);
  const std::string journal{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(Query("SELECT string_agg(concat_ws(E'\\t', seq, entry_time, entry_computer,"
                  " entry_user, program, kind, nullif(details, ''), hash), E'\\n' ORDER BY seq)"
                  " || E'\\n' FROM ionlog_audit"),
            journal);
  const std::string entries = Query("SELECT count(*) FROM ionlog_audit");
  EXPECT_EQ(Query("SELECT string_agg(kind, ' ' ORDER BY seq) FROM ionlog_audit"),
            "create start append append append append stop");

  const ProgramRun again = RunTool({"mirror", table, "--service", "bench"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "records\t4\nsent\t0\naudit-entries\t" + entries + "\naudit-sent\t0\n");
  EXPECT_EQ(Query("SELECT count(*) FROM ionlog_audit"), entries);
}

TEST_F(MirrorToolTest, RefusesPasswordsAndUnknownServicesInPlainWords) {
  const std::string table = dir_.File("old.dbf");
  ASSERT_EQ(RunTool({"collect", "--port", "SIM", "--virtual-time", "--count", "1", table}).status,
            0);
  const ProgramRun spelled =
      RunTool({"mirror", table, "--connection", "host=db.lab password=hunter2"});
  EXPECT_EQ(spelled.status, 1);
  EXPECT_NE(spelled.err.find("содержит пароль"), std::string::npos) << spelled.err;
  EXPECT_EQ(spelled.err.find("hunter2"), std::string::npos);

  const ProgramRun unknown = RunTool({"mirror", table, "--service", "nowhere"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("служба не найдена"), std::string::npos) << unknown.err;

  EXPECT_EQ(RunTool({"mirror", table}).status, 2);
  EXPECT_EQ(RunTool({"mirror", table, "--service", "a", "--connection", "b"}).status, 2);
}

// A table of other fields is refused before any server is asked (none is needed here): its name
// and what it lacks, and the table as it was.
TEST(MirrorToolRefusal, ATableOfOtherFieldsIsRefusedBeforeTheServerIsAsked) {
  TempDir dir;
  const std::string table = dir.File("people.dbf");
  DbfTable::Create(table, 3, 0, {{"NAME", FieldKind::kText, 20, {}}});
  const std::string bytes = testing::ReadWholeFile(table);
  const ProgramRun run =
      RunTool({"mirror", table, "--connection", "host=/nonexistent dbname=ionlog"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, table +
                         ": Not a log table: the fields N, NDEV, MODE, CHAN, UNIT, ION, VALUE, T, "
                         "DEV_TIME, DEV_DATE, TIME, DATE, NOTE are missing.\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(testing::ReadWholeFile(table), bytes);
}

}  // namespace
}  // namespace ionlog

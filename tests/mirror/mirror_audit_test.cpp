// The audit journal's entries on a real server: each arrives once with the exact cells of its
// line, a stopped server or a restart of the program loses none and sends them in order, and
// IonLog's role can only add rows to the journal's table.
#include "mirror/mirror_audit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "log/audit/audit_journal.h"
#include "mirror/mirror_status_text.h"
#include "mirror_server.h"
#include "mirrored_log.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace ionlog {
namespace {

using testing::MirroredLog;
using testing::MirrorServerTest;
using testing::Reading;

LogTable::AuditSettings TrailOn() {
  return {true, {"bench-pc", "иванова", "ionlog 0.1.0"}, [] {
            return std::string("2026-12-17T10:00:00+03:00");
          }};
}

class MirrorAuditTest : public MirrorServerTest {
 protected:
  // The journal file's bytes.
  std::string JournalText() const { return FileBytes(AuditJournalPath(path_)); }
  // The lines the server's rows stand for, in the order of their numbers, as the file holds them.
  std::string ServerText() {
    return Query(
        "SELECT string_agg(concat_ws(E'\\t', seq, entry_time, entry_computer, entry_user,"
        " program, kind, nullif(details, ''), hash), E'\\n' ORDER BY seq) || E'\\n'"
        " FROM ionlog_audit");
  }
  // Every entry stored once, numbered 1..N without a gap, each stored no earlier than the one
  // before it.
  void ExpectWholeAndInOrder() {
    EXPECT_EQ(ServerText(), JournalText());
    EXPECT_EQ(Query("SELECT count(*) = max(seq) AND count(DISTINCT seq) = count(*)"
                    " FROM ionlog_audit"),
              "t");
    EXPECT_EQ(Query("SELECT count(*) FROM (SELECT received_at < lag(received_at) OVER"
                    " (ORDER BY seq) AS earlier FROM ionlog_audit) AS entries WHERE earlier"),
              "0");
  }
  int64_t Entries() { return std::stoll(Query("SELECT count(*) FROM ionlog_audit")); }

  TempDir dir_;
  const std::string path_ = dir_.File("a.dbf");
};

TEST_F(MirrorAuditTest, EntriesArriveWithTheirExactLinesAndASecondSendAddsNothing) {
  MirroredLog mirrored(Target(), "bench-7");
  LogTable& log = mirrored.log;
  log.SetAuditSettings(TrailOn());
  log.CreateLogTable(path_);
  log.NoteLoggingStarted("/dev/ttyUSB0");
  for (int i = 1; i <= 3; ++i) log.AppendLogRecord(Reading(i));
  // A tab, a line end and a Cyrillic text: escaped in the line, and so on the server.
  log.SetFieldText(2, "NOTE", "проба\tвторая\nстрока");
  log.DeleteRecord(3);
  log.NoteLoggingStopped("/dev/ttyUSB0");
  ASSERT_TRUE(mirrored.mirror.WaitUntilIdle(std::chrono::seconds(30)))
      << MirrorStatusText(mirrored.mirror.Status());

  ExpectWholeAndInOrder();
  EXPECT_EQ(Entries(), 8);  // create, start, three appends, edit, delete, stop
  EXPECT_EQ(Query("SELECT string_agg(kind, ' ' ORDER BY seq) FROM ionlog_audit"),
            "create start append append append edit delete stop");
  EXPECT_EQ(Query("SELECT DISTINCT computer || ' ' || table_path || ' ' || journal_start"
                  " FROM ionlog_audit"),
            "bench-7 " + SystemPath(path_) + " " + log.journal().first_hash());
  EXPECT_EQ(Query("SELECT DISTINCT entry_computer || ' ' || entry_user || ' ' || program"
                  " FROM ionlog_audit"),
            "bench-pc иванова ionlog 0.1.0");
  EXPECT_NE(Query("SELECT details FROM ionlog_audit WHERE kind = 'edit'")
                .find("\tnew=проба\\tвторая\\nстрока\t"),
            std::string::npos);

  // Sent again, whole and entry by entry: the server keeps the one copy it has.
  const std::optional<MirrorJournalOrigin> origin = ReadMirrorJournalOrigin(path_, "bench-7");
  ASSERT_TRUE(origin.has_value());
  const auto journal = std::make_shared<const MirrorJournalOrigin>(*origin);
  mirrored.mirror.CompareJournal(journal);
  for (const AuditLine& line : ReadAuditJournal(AuditJournalPath(path_)).lines)
    mirrored.mirror.SendEntry(journal, *MirrorAuditEntryFromLine(line.text));
  ASSERT_TRUE(mirrored.mirror.WaitUntilIdle(std::chrono::seconds(30)))
      << MirrorStatusText(mirrored.mirror.Status());
  EXPECT_EQ(mirrored.mirror.Status().last_error, "");
  ExpectWholeAndInOrder();
  EXPECT_EQ(Entries(), 8);
}

TEST_F(MirrorAuditTest, EntriesWrittenWithoutTheServerArriveInOrderAfterItAndAfterARestart) {
  {
    MirrorOptions options = testing::QuickRetry();
    options.most_waiting = 6;  // the last row and entry are left to comparisons
    MirroredLog mirrored(Target(), "bench-1", options);
    LogTable& log = mirrored.log;
    log.SetAuditSettings(TrailOn());
    log.CreateLogTable(path_);
    log.AppendLogRecord(Reading(1));
    ASSERT_TRUE(mirrored.mirror.WaitUntilIdle(std::chrono::seconds(30)));

    cluster().Stop();
    for (int i = 2; i <= 4; ++i) log.AppendLogRecord(Reading(i));
    log.SetFieldText(2, "NOTE", "без сервера");
    ASSERT_TRUE(WaitFor([&] { return !mirrored.mirror.Status().last_error.empty(); }));
    EXPECT_EQ(mirrored.mirror.Status().waiting, 6);  // three rows and their three entries
    EXPECT_TRUE(mirrored.mirror.Status().comparing);
    cluster().Start();
    ASSERT_TRUE(mirrored.mirror.WaitUntilIdle(std::chrono::seconds(30)))
        << MirrorStatusText(mirrored.mirror.Status());
    ExpectWholeAndInOrder();

    // The program ends while the server is away: its waiting entries are only in the journal.
    cluster().Stop();
    for (int i = 5; i <= 6; ++i) log.AppendLogRecord(Reading(i));
    log.DeleteRecord(1);
    ASSERT_TRUE(WaitFor([&] { return !mirrored.mirror.Status().last_error.empty(); }));
  }
  cluster().Start();
  EXPECT_EQ(Entries(), 6);  // create, four appends, an edit

  MirroredLog mirrored(Target(), "bench-1");
  mirrored.log.SetAuditSettings(TrailOn());
  mirrored.log.OpenLogTable(path_);
  ASSERT_TRUE(mirrored.mirror.WaitUntilIdle(std::chrono::seconds(30)))
      << MirrorStatusText(mirrored.mirror.Status());
  ExpectWholeAndInOrder();
  EXPECT_EQ(Query("SELECT string_agg(kind, ' ' ORDER BY seq) FROM ionlog_audit WHERE seq > 6"),
            "append append delete open");
}

TEST_F(MirrorAuditTest, IonLogsRoleCanOnlyAddJournalRows) {
  const MirrorTarget writer =
      RoleWith("journal_writer", {"GRANT SELECT, INSERT, UPDATE ON ionlog_readings TO "
                                  "journal_writer",
                                  "GRANT SELECT ON ionlog_schema_version TO journal_writer",
                                  "GRANT USAGE ON SEQUENCE ionlog_readings_id_seq TO "
                                  "journal_writer",
                                  "GRANT SELECT, INSERT ON ionlog_audit TO journal_writer"});
  {
    MirroredLog mirrored(writer, "bench-1");
    mirrored.log.SetAuditSettings(TrailOn());
    mirrored.log.CreateLogTable(path_);
    mirrored.log.AppendLogRecord(Reading(1));
    ASSERT_TRUE(mirrored.mirror.WaitUntilIdle(std::chrono::seconds(30)))
        << MirrorStatusText(mirrored.mirror.Status());
  }
  ASSERT_EQ(Entries(), 2);

  // Refused to the bench's role, and to the owner that made the table (as a program connecting
  // as the owner is), even once it granted itself the rights again.
  PgConnection owner(Target(), "test");
  owner.Exec("GRANT UPDATE, DELETE, TRUNCATE ON ionlog_audit TO CURRENT_USER");
  for (const MirrorTarget& target : {writer, Target()}) {
    PgConnection connection(target, "test");
    for (const char* change : {"UPDATE ionlog_audit SET details = 'forged' WHERE seq = 2",
                               "DELETE FROM ionlog_audit WHERE seq = 2", "TRUNCATE ionlog_audit"}) {
      EXPECT_THROW(connection.Exec(change), MirrorError) << target.connection << ": " << change;
    }
  }
  ExpectWholeAndInOrder();
}

}  // namespace
}  // namespace ionlog

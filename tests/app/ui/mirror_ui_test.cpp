// The main window's mirror: off without the section "Mirror" of INI.ini; a connection string with
// a password refused in its status panel; with a real server, the readings appended in the window
// reach it and the panel says so.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <fstream>
#include <string>

#include "main_form_fixture.h"
#ifdef IONLOG_HAVE_MIRROR
#include "mirror/pg_connection.h"
#include "support/pg_cluster.h"
#endif

namespace ionlog {
namespace {

// Runs a real main window against an INI.ini that each test writes before MakeForm. Panel looks
// the status label up by object name and gives null when there is none, which is how the absence
// of a mirror shows. The server test appends readings through the window, then polls the table
// over a second connection while pumping the Qt event loop.
class MirrorUiTest : public MainFormFixture {
 protected:
  void WriteIni(const std::string& mirror_section) {
    std::ofstream("INI.ini", std::ios::binary) << "[Main]\r\nBaudRate=9600\r\n\r\n"
                                               << mirror_section;
  }
  static QLabel* Panel(const TMainForm& form) {
    return form.findChild<QLabel*>(QStringLiteral("MirrorPanel"));
  }
};

TEST_F(MirrorUiTest, WithoutTheSectionThereIsNoPanel) {
  WriteIni("[Other]\r\nService=lab\r\n");
  auto form = MakeForm({.shown = true});
  EXPECT_EQ(Panel(*form), nullptr);
}

#ifdef IONLOG_HAVE_MIRROR
TEST_F(MirrorUiTest, APasswordInTheConnectionStringIsRefusedInThePanel) {
  // The value holds "=" signs itself, so only the first one ends the key Connection.
  WriteIni("[Mirror]\r\nConnection=host=db.lab password=hunter2\r\n");
  auto form = MakeForm({.shown = true});
  ASSERT_NE(Panel(*form), nullptr);
  const std::string text = Panel(*form)->text().toStdString();
  EXPECT_NE(text.find("содержит пароль"), std::string::npos) << text;
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
}

TEST_F(MirrorUiTest, ReadingsAppendedInTheWindowReachTheServer) {
  const std::string missing = testing::PgCluster::MissingReason();
  if (!missing.empty()) GTEST_SKIP() << missing;
  testing::PgCluster cluster;
  const MirrorTarget target{"", cluster.Conninfo("postgres")};
  WriteIni("[Mirror]\r\nConnection=" + target.connection + "\r\n");
  system_ports_ = {"ttyS7"};
  auto form = MakeForm({.shown = true});
  form->CreateLogTable(QString::fromStdString(File("a.dbf")));
  RecordValues values;
  values.unit = "pH";
  values.value = "7.01";
  values.time = "14:07:09";
  values.date = "05.03.09";
  // The same record goes in three times, so a count of 3 also shows that equal readings are not
  // merged.
  for (int i = 0; i < 3; ++i) form->AppendLogRecord(values);

  PgConnection server(target, "test");
  // Until the table exists the query throws; the text returned then differs from "3", so polling
  // goes on.
  const auto rows = [&] {
    try {
      return server.Exec("SELECT count(*) FROM ionlog_readings").Text(0, 0);
    } catch (const MirrorError&) {
      return std::string("no table yet");
    }
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Waits for both the rows and the panel text, as one may come before the other. Running out of
  // time only ends the loop; the expectations below then report what is missing.
  while ((rows() != "3" || Panel(*form)->text() != QStringLiteral("БД: подключено")) &&
         std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_EQ(rows(), "3");
  EXPECT_EQ(Panel(*form)->text().toStdString(), "БД: подключено");
  EXPECT_EQ(server.Exec("SELECT port FROM ionlog_readings LIMIT 1").Text(0, 0), "ttyS7");
}
#endif

}  // namespace
}  // namespace ionlog

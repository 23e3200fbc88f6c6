// The chart window's PDF report, read back with poppler's tools (poppler-utils): pdftotext for
// its texts, pdfinfo for its pages, pdfimages for pictures that a vector chart must not have.

#include "chart/ui/chart_report.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "chart/ui/chart_window.h"
#include "chart/ui/statistics_table.h"
#include "dbf/dbf_table.h"
#include "log/audit/audit_verify.h"
#include "log/series/series_readings.h"
#include "log/table/log_schema.h"
#include "log/table/log_table.h"
#include "platform/host_name.h"
#include "support/files.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
// GCC 12 at -O2 sees the optional answer of FakeDialogs as possibly uninitialized (a false
// positive that depends on the inlining of the unit that instantiates it).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "dbf/dbf_test_util.h"
#include "widgets/fake_dialogs.h"
#pragma GCC diagnostic pop

namespace ionlog {
namespace {

namespace fs = std::filesystem;
using testing::ChangeFieldOutside;
using testing::RunProgram;
using testing::SeriesReading;

// The reading `i` of a long run: channel 1 in pH, one every three seconds from 14:00:00.
RecordValues RunReading(int i) {
  const int seconds = 14 * 3600 + 3 * i;
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", seconds / 3600 % 24, seconds / 60 % 60,
                seconds % 60);
  char value[16];
  std::snprintf(value, sizeof value, " %.2f ", 6.5 + 0.01 * (i % 50));
  return SeriesReading(1, "pH", std::string(value), time);
}

// Whitespace runs as one blank: a wrapped line and a blank read the same.
QString Flat(QString text) {
  return text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")).trimmed();
}

class ChartReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(_WIN32)
    GTEST_SKIP() << "poppler's pdftotext and pdfinfo are Linux programs; the Linux run reads the "
                    "report the same code writes";
#endif
  }

  void Fill(int count) {
    log_.CreateLogTable(dir_.File("DATA 1.DBF"));
    log_.table().set_sync_each_post(false);
    for (int i = 0; i < count; ++i) log_.AppendLogRecord(RunReading(i));
  }

  // Shows the window at a size of its own and presses its report button with `answer` for the
  // file dialog.
  void SaveReport(ChartWindow& window, const std::string& answer) {
    if (!window.isVisible()) {
      window.resize(900, 700);
      window.show();
    }
    QApplication::processEvents();
    dialogs_.save_answers.push_back(SaveChoice{QString::fromStdString(answer), 0});
    window.findChild<QPushButton*>("SaveReportButton")->click();
  }

  // pdftotext's text of pages `first` to `last` (0: to the end), in the order it was drawn.
  static QString Text(const std::string& pdf, int first = 1, int last = 0) {
    std::vector<std::string> args = {"pdftotext", "-raw", "-enc",
                                     "UTF-8",     "-f",   std::to_string(first)};
    if (last > 0) args.insert(args.end(), {"-l", std::to_string(last)});
    args.insert(args.end(), {pdf, "-"});
    const testing::ProgramRun run = RunProgram(args);
    EXPECT_EQ(run.status, 0) << "pdftotext (poppler-utils): " << run.err;
    return QString::fromStdString(run.out);
  }

  static QString Info(const std::string& pdf) {
    const testing::ProgramRun run = RunProgram({"pdfinfo", pdf});
    EXPECT_EQ(run.status, 0) << "pdfinfo (poppler-utils): " << run.err;
    return QString::fromStdString(run.out);
  }

  static int Pages(const std::string& pdf) {
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(Info(pdf));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
  }

  std::vector<std::string> FileNames() const {
    const std::set<std::string> names = ionlog::FileNames(dir_.path());
    return {names.begin(), names.end()};
  }

  TempDir dir_;
  LogTable log_{dir_.path(), nullptr};
  FakeDialogs dialogs_;
};

TEST_F(ChartReportTest, HeadChartStatisticsAndEveryNoteAsText) {
  const std::vector<std::string> notes = {
      "Проба 1, разбавление 1:10; \"контроль\"",
      "Ёж и щука: 'апостроф', «ёлочки» & <угол>",
      "первая строка\nвторая строка",
      "Длинное пояснение к измерению, которое не помещается в одну строку столбца: электрод "
      "промыт, буфер свежий",
      "tab\tseparated, comma",
  };
  log_.CreateLogTable(dir_.File("DATA 1.DBF"));
  for (int i = 0; i < 12; ++i) {
    char time[16];
    std::snprintf(time, sizeof time, "14:00:%02d", i * 3);
    char value[16];
    std::snprintf(value, sizeof value, " %.2f ", 6.5 + 0.1 * i);
    log_.AppendLogRecord(SeriesReading(1 + i % 2, i < 6 ? "pH" : "mV", std::string(value), time));
  }
  for (std::size_t i = 0; i < notes.size(); ++i) {
    log_.SetFieldText(static_cast<int64_t>(2 * i + 1), kFieldNote, notes[i]);
  }
  ChartWindow window(log_, &dialogs_);
  SaveReport(window, dir_.File("отчёт.txt"));  // any other extension becomes .pdf
  ASSERT_TRUE(dialogs_.errors.isEmpty()) << dialogs_.errors.join('\n').toStdString();
  EXPECT_TRUE(dialogs_.questions.isEmpty());
  ASSERT_EQ(dialogs_.save_requests.size(), 1u);
  EXPECT_EQ(dialogs_.save_requests[0].filters, QStringList({"PDF (*.pdf)"}));
  EXPECT_EQ(fs::path(dialogs_.save_requests[0].directory.toStdString()), fs::path(dir_.path()));
  // Nothing left beside it: no temporary file, no file of the typed name.
  EXPECT_EQ(FileNames(), (std::vector<std::string>{"DATA 1.CPG", "DATA 1.DBF", "отчёт.pdf"}));
  const std::string pdf = dir_.File("отчёт.pdf");

  const QString info = Info(pdf);
  EXPECT_TRUE(info.contains(
      QRegularExpression("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)")))
      << info.toStdString();
  EXPECT_EQ(Pages(pdf), 2);  // the head with the chart and the statistics, the readings

  const QString first_page = Text(pdf, 1, 1);
  const QString flat_first = Flat(first_page);
  for (const QString& expected :
       {QStringLiteral("Отчёт по таблице DATA 1.DBF"),
        QStringLiteral("Период: 05.03.09 14:00:00 – 05.03.09 14:00:33"),
        QStringLiteral("Заводской номер прибора: 4021"),
        QStringLiteral("Компьютер: ") + QString::fromStdString(ComputerName()),
        QStringLiteral("Записей: 12"), QStringLiteral("Статистика по всем записям"),
        QStringLiteral("Канал 1, H"), QStringLiteral("Время компьютера"),
        QStringLiteral("стр. 1 из 2")}) {
    EXPECT_TRUE(flat_first.contains(expected)) << expected.toStdString();
  }
  // Every row of the statistics as the window shows them, cell after cell.
  const StatisticsTable* statistics = window.statistics();
  ASSERT_EQ(statistics->rowCount(), 4);
  for (int row = 0; row < statistics->rowCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < statistics->columnCount(); ++column) {
      cells << statistics->item(row, column)->text();
    }
    EXPECT_TRUE(flat_first.contains(Flat(cells.join(' ')))) << cells.join(' ').toStdString();
  }
  // The chart is drawn, not pictured: its texts are text and the file holds no image.
  const testing::ProgramRun images = RunProgram({"pdfimages", "-list", pdf});
  ASSERT_EQ(images.status, 0) << images.err;
  EXPECT_EQ(std::count(images.out.begin(), images.out.end(), '\n'), 2) << images.out;

  const QString readings = Text(pdf, 2, 2);
  EXPECT_TRUE(readings.contains("Пояснения")) << readings.toStdString();
  for (const std::string& note : notes) {
    EXPECT_TRUE(Flat(readings).contains(Flat(QString::fromStdString(note)))) << note;
  }
  EXPECT_TRUE(readings.contains("первая строка\nвторая строка"));
  EXPECT_TRUE(Flat(readings).contains(QString::fromStdString(std::string(kDefaultNote))));
  EXPECT_TRUE(readings.contains("стр. 2 из 2"));
}

TEST_F(ChartReportTest, TheGridsSelectionAloneWhenTwoOrMoreRowsAreSelected) {
  Fill(6);
  const std::vector<std::string> notes = {"первая",    "вторая", "третья",
                                          "четвёртая", "пятая",  "шестая"};
  for (std::size_t i = 0; i < notes.size(); ++i) {
    log_.SetFieldText(static_cast<int64_t>(i + 1), kFieldNote, notes[i] + " проба");
  }
  ChartWindow window(log_, &dialogs_);
  window.SetSelectedRecords({5, 2});
  SaveReport(window, dir_.File("selection.pdf"));
  ASSERT_TRUE(dialogs_.errors.isEmpty()) << dialogs_.errors.join('\n').toStdString();
  const QString text = Flat(Text(dir_.File("selection.pdf")));
  EXPECT_TRUE(text.contains("Выделенных записей: 2"));
  EXPECT_TRUE(text.contains("Статистика по выделенным записям: 2"));
  EXPECT_TRUE(text.contains("Период: 05.03.09 14:00:03 – 05.03.09 14:00:12")) << text.toStdString();
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const bool selected = i == 1 || i == 4;
    EXPECT_EQ(text.contains(QString::fromStdString(notes[i] + " проба")), selected) << notes[i];
  }
}

// An edit of a value that another program had changed: what the report says it was is the
// journal's text, as the window's check of the table at its opening knew it.
TEST_F(ChartReportTest, WhatAnEditedValueWasIsTheJournalsTextNotAChangeMadeOutside) {
  log_.SetAuditSettings({true, {"bench-pc", "ivanova", "ionlog 0.1.0"}, [] {
                           return std::string("2026-12-17T10:15:03+03:00");
                         }});
  Fill(3);
  const std::string path = dir_.File("DATA 1.DBF");
  log_.CloseLogTable();
  ChangeFieldOutside(path, 2, kFieldValue, "9.99");  // another program, which writes no journal
  log_.OpenLogTable(path);
  log_.SetAuditFindings(VerifyAuditTrail(path, log_.AuditCheckScope()).findings);
  log_.SetFieldText(2, kFieldValue, "7.05");
  ChartWindow window(log_, &dialogs_);
  window.SetSelectedRecords({2});
  const std::string pdf = dir_.File("trail.pdf");
  SaveReport(window, pdf);
  ASSERT_TRUE(dialogs_.errors.isEmpty()) << dialogs_.errors.join('\n').toStdString();
  const int pages = Pages(pdf);
  const QString last = Flat(Text(pdf, pages, pages));
  EXPECT_TRUE(last.contains("2026-12-17 10:15:03 ivanova Изменено поле 2 VALUE 6.51 7.05"))
      << last.toStdString();
  EXPECT_FALSE(last.contains("9.99")) << last.toStdString();
}

// With the table journaled, the report ends with the changes of its records: each edit with
// its old and new text, who and when, each deletion and clear that took one of them. Records
// without changes (and a table without a journal) give no section.
TEST_F(ChartReportTest, TheJournaledChangesOfItsRecordsFollowTheRest) {
  log_.SetAuditSettings({true, {"bench-pc", "ivanova", "ionlog 0.1.0"}, [] {
                           return std::string("2026-12-17T10:15:03+03:00");
                         }});
  Fill(6);
  log_.SetFieldText(2, kFieldValue, "6.99");
  log_.SetFieldText(2, kFieldNote, "электрод промыт");
  log_.SetFieldText(4, kFieldValue, "7.40");
  log_.DeleteRecord(6);
  ChartWindow window(log_, &dialogs_);
  const std::string pdf = dir_.File("trail.pdf");

  window.SetSelectedRecords({2, 3});
  SaveReport(window, pdf);
  ASSERT_TRUE(dialogs_.errors.isEmpty()) << dialogs_.errors.join('\n').toStdString();
  const int pages = Pages(pdf);
  const QString last = Flat(Text(pdf, pages, pages));
  EXPECT_TRUE(last.contains("Журнал изменений Время Пользователь Событие Запись Поле Было Стало"))
      << last.toStdString();
  EXPECT_TRUE(last.contains("2026-12-17 10:15:03 ivanova Изменено поле 2 VALUE 6.51 6.99"))
      << last.toStdString();
  EXPECT_TRUE(last.contains("2026-12-17 10:15:03 ivanova Изменено поле 2 NOTE " +
                            QString::fromStdString(std::string(kDefaultNote)) + " электрод промыт"))
      << last.toStdString();
  EXPECT_FALSE(last.contains("7.40")) << "record 4 is not in the report";
  EXPECT_TRUE(last.contains(QStringLiteral("стр. %1 из %1").arg(pages)));

  // Records 3 and 5 were never changed: no section.
  window.SetSelectedRecords({3, 5});
  SaveReport(window, pdf);
  EXPECT_FALSE(Text(pdf).contains("Журнал изменений"));

  // A clear takes the records before it, not those appended after it.
  log_.ClearLogTable();
  log_.AppendLogRecord(RunReading(7));  // record 7, after the clear: only its own changes
  log_.SetFieldText(7, kFieldValue, "7.77");
  window.SetSelectedRecords({});
  SaveReport(window, pdf);
  const QString all = Flat(Text(pdf));
  EXPECT_TRUE(all.contains("Изменено поле 7 VALUE")) << all.toStdString();
  EXPECT_FALSE(all.contains("Таблица очищена")) << all.toStdString();
  EXPECT_FALSE(all.contains("Удалена запись")) << all.toStdString();
}

TEST_F(ChartReportTest, PagesFollowTheNumberOfRecordsWithTitlesAndNumbersOnEach) {
  Fill(100);
  ChartWindow window(log_, &dialogs_);
  const std::string pdf = dir_.File("report.pdf");
  SaveReport(window, pdf);
  ASSERT_TRUE(dialogs_.errors.isEmpty()) << dialogs_.errors.join('\n').toStdString();
  // How many rows a full readings page holds, read from the report itself.
  const int per_page =
      static_cast<int>(Text(pdf, 2, 2).count(QString::fromStdString(std::string(kDefaultNote))));
  ASSERT_GT(per_page, 10);
  ASSERT_LT(per_page, 100);
  EXPECT_EQ(Pages(pdf), 1 + (100 + per_page - 1) / per_page);

  // Two full pages and one row: three readings pages after the first.
  for (int i = 100; i < 2 * per_page + 1; ++i) log_.AppendLogRecord(RunReading(i));
  SaveReport(window, pdf);
  ASSERT_TRUE(dialogs_.errors.isEmpty()) << dialogs_.errors.join('\n').toStdString();
  ASSERT_EQ(Pages(pdf), 4);
  for (int page = 1; page <= 4; ++page) {
    SCOPED_TRACE(page);
    const QString text = Text(pdf, page, page);
    EXPECT_TRUE(text.contains(QStringLiteral("стр. %1 из 4").arg(page))) << text.toStdString();
    if (page > 1) {
      EXPECT_TRUE(Flat(text).contains("№ п/п")) << text.toStdString();
    }
  }
  EXPECT_EQ(Text(pdf, 4, 4).count(QString::fromStdString(std::string(kDefaultNote))), 1);

  // One record fewer: the last readings page goes.
  log_.DeleteRecord(log_.ActiveRecordNumbers().back());
  SaveReport(window, pdf);
  EXPECT_EQ(Pages(pdf), 3);
  EXPECT_TRUE(Text(pdf, 3, 3).contains("стр. 3 из 3"));
  EXPECT_TRUE(dialogs_.questions.isEmpty());
}

TEST_F(ChartReportTest, ManyReadingsAskWhetherToPrintThem) {
  Fill(10001);
  ChartWindow window(log_, &dialogs_);
  const std::string only_chart = dir_.File("chart only.pdf");
  const std::string everything = dir_.File("everything.pdf");
  dialogs_.yes_no_answers = {false, true};
  SaveReport(window, only_chart);
  SaveReport(window, everything);
  ASSERT_TRUE(dialogs_.errors.isEmpty()) << dialogs_.errors.join('\n').toStdString();
  ASSERT_EQ(dialogs_.questions.size(), 2);
  EXPECT_TRUE(dialogs_.questions[0].contains("10001")) << dialogs_.questions[0].toStdString();
  EXPECT_TRUE(dialogs_.questions[0].contains("только график и статистика"));
  EXPECT_EQ(Pages(only_chart), 1);
  const QString chart_text = Flat(Text(only_chart));
  EXPECT_TRUE(chart_text.contains("Записей: 10001"));
  EXPECT_TRUE(chart_text.contains("стр. 1 из 1"));
  EXPECT_FALSE(chart_text.contains("Пояснения"));
  const int pages = Pages(everything);
  EXPECT_GT(pages, 100);
  EXPECT_TRUE(Text(everything, pages, pages).contains(QStringLiteral("стр. %1 из %1").arg(pages)));
}

TEST_F(ChartReportTest, FailuresLeaveNoPartOfTheReportAndTheTableIntact) {
  // An empty table makes a report of one page that says so.
  log_.CreateLogTable(dir_.File("empty.pdf"));  // a table under a report's name
  ChartWindow window(log_, &dialogs_);
  SaveReport(window, dir_.File("empty report"));
  ASSERT_TRUE(dialogs_.errors.isEmpty()) << dialogs_.errors.join('\n').toStdString();
  EXPECT_EQ(Pages(dir_.File("empty report.pdf")), 1);
  EXPECT_TRUE(Flat(Text(dir_.File("empty report.pdf"))).contains("Нет показаний для графика"));
  log_.AppendLogRecord(RunReading(0));
  const std::string table_bytes = testing::ReadWholeFile(dir_.File("empty.pdf"));

  fs::create_directory(dir_.File("taken.pdf"));
  std::ofstream(dir_.File("taken.pdf/keep")) << "kept";
  struct Case {
    const char* name;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"the open table itself", dir_.File("empty.pdf")},
      {"a folder that does not exist", dir_.File("no such folder/report.pdf")},
      {"a folder in the report's place", dir_.File("taken.pdf")},
  };
  const std::vector<std::string> before = FileNames();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs_.errors.clear();
    SaveReport(window, c.answer);
    ASSERT_EQ(dialogs_.errors.size(), 1);
    EXPECT_TRUE(dialogs_.errors[0].startsWith("Не удалось сохранить отчёт "))
        << dialogs_.errors[0].toStdString();
    EXPECT_EQ(FileNames(), before);
    EXPECT_EQ(testing::ReadWholeFile(dir_.File("empty.pdf")), table_bytes);
    EXPECT_TRUE(fs::exists(dir_.File("taken.pdf/keep")));
  }
  // Cancelled: nothing asked further, nothing written.
  dialogs_.errors.clear();
  window.findChild<QPushButton*>("SaveReportButton")->click();
  EXPECT_TRUE(dialogs_.errors.isEmpty());
  EXPECT_EQ(FileNames(), before);
}

}  // namespace
}  // namespace ionlog

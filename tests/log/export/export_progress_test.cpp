// Progress and cancellation of the exports' walks: every export tells its progress up to the
// table's record count, and a stop at any report leaves no file and an older file of that name
// as it was.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "log/export/csv_export.h"
#include "log/export/grid_export.h"
#include "log/export/json_lines.h"
#include "log/export/xlsx_export.h"
#include "log/table/log_schema.h"
#include "platform/progress.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace ionlog {
namespace {

namespace fs = std::filesystem;

// Records in the table, every seventh of them deleted: the reports count places in the file.
constexpr int64_t kRecords = 3 * kProgressStepRecords + kProgressStepRecords / 2 + 3;
constexpr char kOldBytes[] = "an older file of that name";

// An export as the tests drive it: writes the table (to `path`, for a file export).
struct Export {
  const char* name;
  bool writes_file;
  int64_t total;  // what the reports count up to
  std::function<void(const std::string& path, DbfTable& table, const ProgressCallback&)> run;
};

std::vector<Export> Exports() {
  const std::vector<ExportColumn> columns = DesignColumns(false);
  auto discard = [](std::string_view) {};
  return {
      {"out.xls", true, kRecords,
       [columns](const std::string& path, DbfTable& table, const ProgressCallback& progress) {
         WriteSpreadsheetXmlFile(path, columns, table, progress);
       }},
      {"out.csv", true, kRecords,
       [columns](const std::string& path, DbfTable& table, const ProgressCallback& progress) {
         WriteCsvFile(path, columns, table, progress);
       }},
      // Packing the .xlsx at the end counts as much as its rows.
      {"out.xlsx", true, 2 * kRecords,
       [columns](const std::string& path, DbfTable& table, const ProgressCallback& progress) {
         WriteXlsxWorkbook(path, columns, table, progress);
       }},
      // Records that fill several sheets count as they do on one.
      {"sheets.xlsx", true, 2 * kRecords,
       [columns](const std::string& path, DbfTable& table, const ProgressCallback& progress) {
         WriteXlsxWorkbook(path, columns, table, progress, XlsxOptions{kProgressStepRecords});
       }},
      {"clipboard", false, kRecords,
       [columns, discard](const std::string&, DbfTable& table, const ProgressCallback& progress) {
         WriteCopyGridText(columns, table, discard, progress);
       }},
      {"json lines", false, kRecords,
       [discard](const std::string&, DbfTable& table, const ProgressCallback& progress) {
         WriteJsonLines(table, discard, progress);
       }},
  };
}

class ExportProgressTest : public ::testing::Test {
 protected:
  ExportProgressTest() {
    const std::string path = dir_.File("log.dbf");
    DbfTable::Create(path, 3, 0, LogFieldDefs());
    table_.Open(path, OpenMode::kExclusive);
    table_.set_sync_each_post(false);
    for (int64_t n = 1; n <= kRecords; ++n) {
      table_.Append();
      table_.SetField(kFieldN, n);
      table_.SetField(kFieldValue, std::string("7.01"));
      table_.Post();
    }
    for (int64_t n = 7; n <= kRecords; n += 7) {
      table_.GoTo(n);
      table_.Delete();
    }
    table_.Flush();
  }

  TempDir dir_;
  DbfTable table_;
};

TEST_F(ExportProgressTest, ReportsRiseToTheRecordCountAndEndWithIt) {
  for (const Export& e : Exports()) {
    SCOPED_TRACE(e.name);
    std::vector<int64_t> reports;
    e.run(dir_.File(e.name), table_, [&](int64_t done, int64_t total) {
      EXPECT_EQ(total, e.total);
      reports.push_back(done);
      return true;
    });
    // One report per kProgressStepRecords active records walked, then the total once.
    const int64_t active = kRecords - kRecords / 7;
    ASSERT_EQ(static_cast<int64_t>(reports.size()), active / kProgressStepRecords + 1);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_GT(reports.front(), kProgressStepRecords);  // a place in the file: deleted ones count
    EXPECT_LT(reports.front(), 2 * kProgressStepRecords);
    EXPECT_EQ(reports.back(), e.total);
    EXPECT_EQ(std::count(reports.begin(), reports.end(), e.total), 1);
    EXPECT_EQ(table_.RecNo(), 1);
  }
}

TEST_F(ExportProgressTest, StopAtAnyReportLeavesNoFileAndTheOlderFileAsItWas) {
  // Stopped at the first report, in the middle, and at the last, the total (the file is complete
  // on the disk then, but not yet in the target's place).
  constexpr int kReports = (kRecords - kRecords / 7) / kProgressStepRecords + 1;
  static_assert(kReports >= 3);
  for (const int stop_at : {1, 2, kReports}) {
    for (const Export& e : Exports()) {
      SCOPED_TRACE(std::string(e.name) + " stopped at report " + std::to_string(stop_at));
      const std::string target = dir_.File(e.name);
      if (e.writes_file) std::ofstream(target, std::ios::binary) << kOldBytes;
      const std::set<std::string> names = FileNames(dir_.path());
      int reports = 0;
      EXPECT_THROW(e.run(target, table_, [&](int64_t, int64_t) { return ++reports < stop_at; }),
                   Cancelled);
      EXPECT_EQ(reports, stop_at);
      EXPECT_EQ(FileNames(dir_.path()), names);  // no temporary file is left
      if (e.writes_file) {
        EXPECT_TRUE(FileBytes(target) == kOldBytes) << "the older file changed";
      }
      EXPECT_EQ(table_.RecNo(), 1);  // the walk's end leaves the first record current
      fs::remove(target);
    }
  }
}

TEST_F(ExportProgressTest, TableWithoutRecordsReportsNothingAndWritesNothing) {
  DbfTable::Create(dir_.File("empty.dbf"), 3, 0, LogFieldDefs());
  DbfTable empty;
  empty.Open(dir_.File("empty.dbf"), OpenMode::kReadOnly);
  for (const Export& e : Exports()) {
    SCOPED_TRACE(e.name);
    int reports = 0;
    e.run(dir_.File("empty-out"), empty, [&](int64_t, int64_t) { return ++reports > 0; });
    EXPECT_EQ(reports, 0);
    EXPECT_FALSE(fs::exists(dir_.File("empty-out")));
  }
}

}  // namespace
}  // namespace ionlog

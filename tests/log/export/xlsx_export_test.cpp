// The .xlsx export, read back with an independent reader: python3 with openpyxl.

#include "log/export/xlsx_export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "log/export/export_records.h"
#include "log/table/log_schema.h"
#include "platform/error.h"
#include "support/files.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace ionlog {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::Optional;
using Record = testing::ExportRecord;

// openpyxl is a Debian package: Debian's own interpreter has it even when another python3 comes
// first on PATH.
std::string Python() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// How the readers print a cell: "n:" and the number as a float (and its number format unless it
// is the general one), "s:" and the text, "d:" and a date and time or "t:" and a time of day as
// ISO 8601 with the cell's number format, or "-" for an empty cell.
constexpr char kCellText[] = R"(
import sys, datetime, openpyxl
def text(cell):
    value = cell.value
    if value is None: return "-"
    if isinstance(value, str): return "s:" + value
    if isinstance(value, datetime.datetime): return "d:" + value.isoformat() + " " + cell.number_format
    if isinstance(value, datetime.time): return "t:" + value.isoformat() + " " + cell.number_format
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        shown = "" if cell.number_format == "General" else " " + cell.number_format
        return "n:" + repr(float(value)) + shown
    return "?" + repr(value)
)";

// Prints the first sheet's frozen cell and autofilter range, then one line per cell of every
// row.
constexpr char kReadBack[] = R"(
sheet = openpyxl.load_workbook(sys.argv[1]).active
print(sheet.freeze_panes, sheet.auto_filter.ref)
for row in sheet.iter_rows():
    for cell in row: print(text(cell))
)";

// Prints every sheet of every workbook named: its name, frozen cell and autofilter range, its
// column widths, then one line per row with the row's cells separated by tabs.
constexpr char kReadSheets[] = R"(
from openpyxl.utils import get_column_letter
for sheet in [s for path in sys.argv[1:] for s in openpyxl.load_workbook(path).worksheets]:
    print("sheet", sheet.title, sheet.freeze_panes, sheet.auto_filter.ref)
    print("widths", *[sheet.column_dimensions[get_column_letter(i)].width
                      for i in range(1, sheet.max_column + 1)])
    for row in sheet.iter_rows(): print("\t".join(text(cell) for cell in row))
)";

class XlsxExportTest : public ::testing::Test {
 protected:
  ~XlsxExportTest() override { table_.Close(); }

  void OpenTable(const std::vector<Record>& records) {
    const std::string path = dir_.File("log.dbf");
    DbfTable::Create(path, 3, 0, LogFieldDefs());
    table_.Open(path, OpenMode::kExclusive);
    table_.set_sync_each_post(false);
    const std::vector<FieldDef> fields = LogFieldDefs();
    for (const Record& record : records) {
      table_.Append();
      for (size_t i = 0; i < record.size(); ++i) table_.SetField(fields[i].name, record[i]);
      table_.Post();
    }
  }

  // The lines `script` prints about the workbooks at `paths`.
  std::vector<std::string> ReadBack(const std::vector<std::string>& paths,
                                    const char* script = kReadBack) {
    std::vector<std::string> argv = {Python(), "-c", std::string(kCellText) + script};
    argv.insert(argv.end(), paths.begin(), paths.end());
    const testing::ProgramRun run = testing::RunProgram(argv);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = run.out.find('\n'); end != std::string::npos;
         start = end + 1, end = run.out.find('\n', start)) {
      lines.push_back(run.out.substr(start, end - start));
    }
    return lines;
  }

  static std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end = line.find(separator); end != std::string::npos;
         start = end + 1, end = line.find(separator, start)) {
      parts.push_back(line.substr(start, end - start));
    }
    parts.push_back(line.substr(start));
    return parts;
  }

  std::set<std::string> FileNames() const { return ionlog::FileNames(dir_.path()); }

  TempDir dir_;
  DbfTable table_;
};

TEST_F(XlsxExportTest, ReaderSeesNumbersDatesTimesTextsTitlesFrozenRowAndAutofilter) {
#if defined(_WIN32)
  GTEST_SKIP() << "the reader (python3 with openpyxl) is a Linux program; the Linux run reads "
                  "the workbook the same code writes";
#endif
  OpenTable({
      {"1", "12345", "14", "2", "мг/л", "Ca²⁺", "4,05", "21.95 °C", "14:05:09", "28.02.09",
       "14:05:10", "28.02.09", "Проба из колбы"},
      {"2", "12345", "14", "3", "pH", "H⁺", "  -- ", "22,10 °C", "", "", "14:05:13", "28.02.09",
       "a < b & c"},
      {"3", "7", "1", "1", "мВ", "Ca²⁺", "4.05E+001", "нет датчика", "", "", "14.05.16", "29.02.09",
       ""},
      {"4", "7", "1", "1", "мВ", "Ca²⁺", "1", "", "", "", "00:00:00", "29.02.08", "полночь"},
  });
  table_.Last();
  std::vector<ExportColumn> columns = DesignColumns(false);
  std::swap(columns[0], columns[1]);  // display order, not field order
  const std::string path = dir_.File("out.xlsx");

  ASSERT_TRUE(WriteXlsxWorkbook(path, columns, table_));
  EXPECT_EQ(table_.RecNo(), 1);  // the first record is current afterwards

  const std::vector<std::string> cells = ReadBack({path});
  std::vector<std::string> expected = {"A2 A1:K5"};
  for (const ExportColumn& column : columns) {
    if (column.shown) expected.push_back("s:" + column.title);
  }
  // NDEV, N, MODE, CHAN, ION, VALUE, UNIT, T, TIME, DATE, NOTE (the normal view). The clocks
  // are dates and times where they read, texts where they do not (29.02.09 is no date); the
  // numbers of VALUE and T show the decimals of their texts.
  const std::vector<std::string> rows = {"n:12345.0",
                                         "n:1.0",
                                         "n:14.0",
                                         "n:2.0",
                                         "s:Ca²⁺",
                                         "n:4.05 0.00",
                                         "s:мг/л",
                                         "n:21.95 0.00",
                                         "t:14:05:10 hh:mm:ss",
                                         "d:2009-02-28T00:00:00 dd.mm.yy",
                                         "s:Проба из колбы",
                                         "n:12345.0",
                                         "n:2.0",
                                         "n:14.0",
                                         "n:3.0",
                                         "s:H⁺",
                                         "s:  --",
                                         "s:pH",
                                         "n:22.1 0.00",
                                         "t:14:05:13 hh:mm:ss",
                                         "d:2009-02-28T00:00:00 dd.mm.yy",
                                         "s:a < b & c",
                                         "n:7.0",
                                         "n:3.0",
                                         "n:1.0",
                                         "n:1.0",
                                         "s:Ca²⁺",
                                         "n:40.5 0.0",
                                         "s:мВ",
                                         "s:нет датчика",
                                         "t:14:05:16 hh:mm:ss",
                                         "s:29.02.09",
                                         "-",
                                         "n:7.0",
                                         "n:4.0",
                                         "n:1.0",
                                         "n:1.0",
                                         "s:Ca²⁺",
                                         "n:1.0 0",
                                         "s:мВ",
                                         "-",
                                         "t:00:00:00 hh:mm:ss",
                                         "d:2008-02-29T00:00:00 dd.mm.yy",
                                         "s:полночь"};
  expected.insert(expected.end(), rows.begin(), rows.end());
  EXPECT_EQ(cells, expected);
  EXPECT_THAT(FileNames(), ElementsAre("log.dbf", "out.xlsx"));  // no temporary file left
}

// The meter's clock, shown in the extended view, is a date and a time as the computer's is.
TEST_F(XlsxExportTest, MetersClockIsADateAndATimeToo) {
#if defined(_WIN32)
  GTEST_SKIP() << "the reader (python3 with openpyxl) is a Linux program";
#endif
  OpenTable({testing::kFirstExportRecord});
  const std::string path = dir_.File("out.xlsx");
  ASSERT_TRUE(WriteXlsxWorkbook(path, DesignColumns(true), table_));
  const std::vector<std::string> cells = ReadBack({path});
  ASSERT_EQ(cells.size(), 1u + 2 * kGridColumnCount);
  const size_t record = 1 + kGridColumnCount;
  EXPECT_EQ(cells[record + 8], "t:14:05:09 hh:mm:ss");             // Время_
  EXPECT_EQ(cells[record + 9], "d:2009-02-28T00:00:00 dd.mm.yy");  // Дата_
}

// A number shows as many decimals as its text has, so that 7.00 does not become 7: the number
// formats "0", "0.0", "0.00", … (an exponent moves the decimals; past fifteen the general one).
TEST_F(XlsxExportTest, NumbersShowTheDecimalsOfTheirTexts) {
#if defined(_WIN32)
  GTEST_SKIP() << "the reader (python3 with openpyxl) is a Linux program";
#endif
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"7.00", "n:7.0 0.00"},        {"7", "n:7.0 0"},
      {" -0,125", "n:-0.125 0.000"}, {"4.05E+001", "n:40.5 0.0"},
      {"1.5E-002", "n:0.015 0.000"}, {"5E+003", "n:5000.0 0"},
      {"7.10 °C", "n:7.1 0.00"},     {"1E-020", "n:1e-20"},
      {"7.00", "n:7.0 0.00"},  // the same format again
  };
  std::vector<Record> records;
  for (const auto& [value, cell] : cases) {
    Record record = testing::kFirstExportRecord;
    record[6] = value;      // VALUE
    record[7] = "22.5 °C";  // T
    records.push_back(record);
  }
  OpenTable(records);
  const std::string path = dir_.File("out.xlsx");
  ASSERT_TRUE(WriteXlsxWorkbook(path, DesignColumns(false), table_));
  const std::vector<std::string> lines = ReadBack({path}, kReadSheets);
  ASSERT_EQ(lines.size(), 3 + cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::vector<std::string> cells = Split(lines[3 + i], '\t');
    ASSERT_EQ(cells.size(), 11u) << lines[3 + i];
    EXPECT_EQ(cells[5], cases[i].second) << cases[i].first;  // Результат измерения
    EXPECT_EQ(cells[7], "n:22.5 0.0");                       // Темпе- ратура
  }
}

// A sheet holds as many rows as its limit allows, title row included; the records go on on
// further sheets, each a copy of the first's layout, and none is left out. The limit is made
// small here; the product's, 1,048,576 rows, is crossed by bench/xlsx_many_rows.sh.
TEST_F(XlsxExportTest, RecordsGoOnOnFurtherSheetsEachWithTitleRowWidthsFrozenRowAndAutofilter) {
#if defined(_WIN32)
  GTEST_SKIP() << "the reader (python3 with openpyxl) is a Linux program";
#endif
  std::vector<Record> records;
  for (int n = 1; n <= 8; ++n) {
    Record record = testing::kFirstExportRecord;
    record[0] = std::to_string(n);
    record[6] = n % 2 == 0 ? "7.00" : "6.5";
    record[12] = "запись " + std::to_string(n);
    records.push_back(record);
  }
  OpenTable(records);
  for (int n : {3, 8}) {  // deleted records take no row
    table_.GoTo(n);
    table_.Delete();
  }
  table_.Flush();
  const std::vector<ExportColumn> columns = DesignColumns(false);
  std::string titles;
  for (const ExportColumn& column : columns) {
    if (!column.shown) continue;
    titles += (titles.empty() ? "s:" : "\ts:") + column.title;
  }
  const auto row = [](int n) {
    return "n:" + std::to_string(n) + ".0\tn:12345.0\tn:14.0\tn:2.0\ts:Ca²⁺\t" +
           (n % 2 == 0 ? "n:7.0 0.00" : "n:6.5 0.0") +
           "\ts:pH\tn:22.5 0.00\tt:14:05:10 hh:mm:ss\td:2009-02-28T00:00:00 dd.mm.yy\ts:запись " +
           std::to_string(n);
  };

  struct Case {
    int64_t sheet_rows;
    std::vector<std::vector<int>> sheets;  // the running numbers on each sheet
  };
  const std::vector<Case> cases = {
      {3, {{1, 2}, {4, 5}, {6, 7}}},  // the last sheet full: no empty sheet after it
      {4, {{1, 2, 4}, {5, 6, 7}}},
      {5, {{1, 2, 4, 5}, {6, 7}}},
      {7, {{1, 2, 4, 5, 6, 7}}},
      {2, {{1}, {2}, {4}, {5}, {6}, {7}}},
      {1, {{1}, {2}, {4}, {5}, {6}, {7}}},  // a sheet holds a record at least
      {kXlsxSheetRows, {{1, 2, 4, 5, 6, 7}}},
  };
  std::vector<std::string> paths;
  for (const Case& c : cases) {
    SCOPED_TRACE("sheet rows " + std::to_string(c.sheet_rows));
    paths.push_back(dir_.File("out" + std::to_string(paths.size()) + ".xlsx"));
    int64_t last_done = 0;
    ASSERT_TRUE(WriteXlsxWorkbook(
        paths.back(), columns, table_,
        [&](int64_t done, int64_t total) {
          EXPECT_EQ(total, 2 * 8);
          last_done = done;
          return true;
        },
        XlsxOptions{c.sheet_rows}));
    EXPECT_EQ(last_done, 2 * 8);
    EXPECT_EQ(table_.RecNo(), 1);
  }

  const std::vector<std::string> lines = ReadBack(paths, kReadSheets);
  ASSERT_GE(lines.size(), 2u);
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    for (size_t i = 0; i < c.sheets.size(); ++i) {
      const std::string name = i == 0 ? "TALVEN ION" : "TALVEN ION (" + std::to_string(i + 1) + ")";
      expected.push_back("sheet " + name + " A2 A1:K" + std::to_string(c.sheets[i].size() + 1));
      expected.push_back(lines[1]);  // every sheet's widths are the first's
      expected.push_back(titles);
      for (int n : c.sheets[i]) expected.push_back(row(n));
    }
  }
  EXPECT_EQ(lines, expected);
  // The widths are the columns' own, about pixels/7 characters each.
  const std::vector<std::string> widths = Split(lines[1], ' ');
  ASSERT_EQ(widths.size(), 12u) << lines[1];
  EXPECT_GT(std::stod(widths[11]), 40);  // Пояснения (пользователя): 300 pixels
  EXPECT_LT(std::stod(widths[1]), 6);    // № п/п: 30 pixels
}

// A table whose every record is deleted still gets its sheet, with the title row alone.
TEST_F(XlsxExportTest, ATableOfDeletedRecordsGetsOneSheetWithItsTitleRow) {
#if defined(_WIN32)
  GTEST_SKIP() << "the reader (python3 with openpyxl) is a Linux program";
#endif
  OpenTable({testing::kFirstExportRecord, testing::kSecondExportRecord});
  for (int n : {1, 2}) {
    table_.GoTo(n);
    table_.Delete();
  }
  table_.Flush();
  const std::string path = dir_.File("out.xlsx");
  ASSERT_TRUE(WriteXlsxWorkbook(path, DesignColumns(false), table_, {}, XlsxOptions{2}));
  const std::vector<std::string> lines = ReadBack({path}, kReadSheets);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "sheet TALVEN ION A2 A1:K1");
}

TEST_F(XlsxExportTest, NothingIsWrittenForATableWithoutRecords) {
  OpenTable({});
  EXPECT_FALSE(WriteXlsxWorkbook(dir_.File("out.xlsx"), DesignColumns(false), table_));
  DbfTable closed;
  EXPECT_FALSE(WriteXlsxWorkbook(dir_.File("out.xlsx"), DesignColumns(false), closed));
  EXPECT_FALSE(fs::exists(dir_.File("out.xlsx")));
}

TEST_F(XlsxExportTest, FailureReportsTheLayersMessageAndLeavesNothingBehind) {
  OpenTable({testing::kFirstExportRecord});
  const std::string target = dir_.File("no folder/out.xlsx");
  try {
    WriteXlsxWorkbook(target, DesignColumns(false), table_);
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), ("Unable to open file \"" + target + "\"").c_str());
  }
  EXPECT_THAT(FileNames(), ElementsAre("log.dbf"));
}

TEST(ParseCellNumber, ReadsBothSeparatorsExponentsAndDegreesButNoText) {
  EXPECT_THAT(ParseCellNumber("7.00"), Optional(7.0));
  EXPECT_THAT(ParseCellNumber(" 4,05 "), Optional(4.05));
  EXPECT_THAT(ParseCellNumber("4.05E+001"), Optional(40.5));
  EXPECT_THAT(ParseCellNumber("-1,5e-3"), Optional(-0.0015));
  EXPECT_THAT(ParseCellNumber("21.95 °C"), Optional(21.95));
  for (const char* text : {"", "  -- ", "--", "inf", "nan", "1.2.3", "1,234.5", "7 pH", "°C"}) {
    EXPECT_EQ(ParseCellNumber(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace ionlog

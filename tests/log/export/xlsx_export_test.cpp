// The .xlsx export, read back with an independent reader: python3 with openpyxl.

#include "log/export/xlsx_export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "log/export/export_records.h"
#include "log/table/log_schema.h"
#include "platform/error.h"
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

// Prints the sheet's frozen cell and autofilter range, then one line per cell of every row:
// "n:" and the number as a float, "s:" and the text, "d:" and a date and time or "t:" and a time
// of day as ISO 8601 with the cell's number format, or "-" for an empty cell.
constexpr char kReadBack[] = R"(
import sys, datetime, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).active
print(sheet.freeze_panes, sheet.auto_filter.ref)
for row in sheet.iter_rows():
    for cell in row:
        value = cell.value
        if value is None: print("-")
        elif isinstance(value, str): print("s:" + value)
        elif isinstance(value, datetime.datetime): print("d:" + value.isoformat() + " " + cell.number_format)
        elif isinstance(value, datetime.time): print("t:" + value.isoformat() + " " + cell.number_format)
        elif isinstance(value, (int, float)) and not isinstance(value, bool): print("n:" + repr(float(value)))
        else: print("?" + repr(value))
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

  std::vector<std::string> ReadBack(const std::string& path) {
    const testing::ProgramRun run = testing::RunProgram({Python(), "-c", kReadBack, path});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = run.out.find('\n'); end != std::string::npos;
         start = end + 1, end = run.out.find('\n', start)) {
      lines.push_back(run.out.substr(start, end - start));
    }
    return lines;
  }

  std::vector<std::string> FileNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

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

  const std::vector<std::string> cells = ReadBack(path);
  std::vector<std::string> expected = {"A2 A1:K5"};
  for (const ExportColumn& column : columns) {
    if (column.shown) expected.push_back("s:" + column.title);
  }
  // NDEV, N, MODE, CHAN, ION, VALUE, UNIT, T, TIME, DATE, NOTE (the normal view). The clocks
  // are dates and times where they read, texts where they do not (29.02.09 is no date).
  const std::vector<std::string> rows = {"n:12345.0",
                                         "n:1.0",
                                         "n:14.0",
                                         "n:2.0",
                                         "s:Ca²⁺",
                                         "n:4.05",
                                         "s:мг/л",
                                         "n:21.95",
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
                                         "n:22.1",
                                         "t:14:05:13 hh:mm:ss",
                                         "d:2009-02-28T00:00:00 dd.mm.yy",
                                         "s:a < b & c",
                                         "n:7.0",
                                         "n:3.0",
                                         "n:1.0",
                                         "n:1.0",
                                         "s:Ca²⁺",
                                         "n:40.5",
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
                                         "n:1.0",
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
  const std::vector<std::string> cells = ReadBack(path);
  ASSERT_EQ(cells.size(), 1u + 2 * kGridColumnCount);
  const size_t record = 1 + kGridColumnCount;
  EXPECT_EQ(cells[record + 8], "t:14:05:09 hh:mm:ss");             // Время_
  EXPECT_EQ(cells[record + 9], "d:2009-02-28T00:00:00 dd.mm.yy");  // Дата_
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

TEST(HasXlsxExtension, LooksAtTheFileNamesLastExtensionInAnyCase) {
  EXPECT_TRUE(HasXlsxExtension("a/b.xlsx"));
  EXPECT_TRUE(HasXlsxExtension("B.XLSX"));
  EXPECT_FALSE(HasXlsxExtension("b.xls"));
  EXPECT_FALSE(HasXlsxExtension("b.xlsx/c"));
  EXPECT_FALSE(HasXlsxExtension("xlsx"));
}

}  // namespace
}  // namespace ionlog

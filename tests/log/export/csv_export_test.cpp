// The CSV export: its exact bytes, its quoting and its numbers and moments, then the file read
// back by independent readers (Python's csv module, pandas, LibreOffice).
#include "log/export/csv_export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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
using Record = testing::ExportRecord;
using Rows = std::vector<std::vector<std::string>>;

// UTF-8's byte order mark, which every CSV written here with records begins with. The Python
// reader further down opens the file as utf-8-sig, which drops these bytes; otherwise they would
// stick to the first header cell and the comparison would fail.
constexpr char kBom[] = "\xEF\xBB\xBF";

// python3-pandas and openpyxl are Debian packages: Debian's own interpreter has them even when
// another python3 comes first on PATH.
std::string Python() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// Each test fills its own table in a temporary folder through OpenTable, then compares the text
// that Csv collects in memory. Tests of the file itself call WriteCsvFile on the same table.
class CsvExportTest : public ::testing::Test {
 protected:
  // This body runs before the members are destroyed, so the table is closed while its folder still
  // exists.
  ~CsvExportTest() override { table_.Close(); }

  // Values go to fields by position: record[i] is set in the i-th field of LogFieldDefs(). A
  // record may be shorter than that list but must not be longer, as fields[i] would then read past
  // the end.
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

  // Joins the pieces in the order the sink receives them. WriteCsv returns false for a table
  // without records, so calling this on an empty table fails the test.
  std::string Csv(const std::vector<ExportColumn>& columns) {
    std::string text;
    EXPECT_TRUE(WriteCsv(columns, table_, [&text](std::string_view piece) { text.append(piece); }));
    return text;
  }

  // The field's name doubles as the column's title, which keeps expected headers short: VALUE
  // gives "VALUE,VALUE (текст)".
  static std::vector<ExportColumn> Only(std::initializer_list<std::string_view> fields) {
    std::vector<ExportColumn> columns;
    for (std::string_view field : fields) {
      columns.push_back({std::string(field), std::string(field), 50, true});
    }
    return columns;
  }

  // Declared before table_ so that it is destroyed after it.
  TempDir dir_;
  DbfTable table_;
};

TEST_F(CsvExportTest, WritesEveryColumnWithNumbersTextsAndBothClocksInIso) {
  OpenTable({testing::kFirstExportRecord, testing::kSecondExportRecord});
  // Leaves the last record current, so the rows below also show that the export starts from the
  // first record wherever the table stood.
  table_.Last();
  const std::string expected =
      std::string(kBom) +
      "№ п/п,№ Прибора,№ режима измерения,Канал,Ион,Результат измерения,"
      "Результат измерения (текст),Размерность,Температура,Температура (текст),Время_,"
      "Дата_,Дата и время_,Время,Дата,Дата и время,Пояснения (пользователя)\r\n"
      "1,12345,14,2,Ca²⁺,7,7.00,pH,22.5,22.50 °C,14:05:09,28.02.09,2009-02-28T14:05:09,14:05:10,"
      "28.02.09,2009-02-28T14:05:10,Здесь можно оставить пояснения\r\n"
      "2,12345,14,2,Ca²⁺,,,мг/л,22.6,22.60 °C,,,,14:05:13,28.02.09,2009-02-28T14:05:13,"
      "a < b & c\r\n";
  // The file is for analysis: the normal view's hidden meter clock is written all the same.
  EXPECT_EQ(Csv(DesignColumns(false)), expected);
  // The flag changes which columns the design shows, yet both calls must give the same bytes.
  EXPECT_EQ(Csv(DesignColumns(true)), expected);
  EXPECT_EQ(table_.RecNo(), 1);  // the first record is current afterwards

  // The columns' order is the grid's display order; a moment follows the later of its texts.
  std::vector<ExportColumn> columns = Only({kFieldDate, kFieldNote, kFieldTime, kFieldN});
  // TIME stands after DATE here with NOTE between them, so the combined moment comes right after
  // TIME and not beside DATE.
  EXPECT_EQ(Csv(columns), std::string(kBom) +
                              "DATE,NOTE,TIME,Дата и время,N\r\n"
                              "28.02.09,Здесь можно оставить пояснения,14:05:10,"
                              "2009-02-28T14:05:10,1\r\n"
                              "28.02.09,a < b & c,14:05:13,2009-02-28T14:05:13,2\r\n");
}

// The header names its columns by whole words where the grid breaks a word after a hyphen; a
// hyphen that is no such break stays.
TEST_F(CsvExportTest, HeaderJoinsTheWordsTheGridBreaksAfterAHyphen) {
  OpenTable({testing::kFirstExportRecord});
  // A hyphen is dropped together with the blanks after it only when a word stands right before it
  // and goes on after them: "Размер-  ность" becomes "Размерность". The hyphen of "pH - метр" has
  // a blank before it, "Ион-" has nothing after it and "-1 день" nothing before it, so these three
  // stay. The added text column takes its name from the joined title, hence "Температура (текст)".
  const std::vector<ExportColumn> columns = {{"Темпе- ратура", std::string(kFieldT), 60, true},
                                             {"Размер-  ность", std::string(kFieldUnit), 80, true},
                                             {"pH - метр", std::string(kFieldNdev), 60, true},
                                             {"Ион-", std::string(kFieldIon), 80, true},
                                             {"-1 день", std::string(kFieldN), 30, true}};
  EXPECT_EQ(Csv(columns),
            std::string(kBom) +
                "Температура,Температура (текст),Размерность,pH - метр,Ион-,-1 день\r\n"
                "22.5,22.50 °C,pH,12345,Ca²⁺,1\r\n");
}

TEST_F(CsvExportTest, QuotesOnlyWhatNeedsItAndKeepsUtf8Valid) {
  // Commas, quotes, semicolons and line breaks force quoting, and a quote inside is doubled; a tab
  // does not. Each invalid byte turns into U+FFFD, the bytes EF BF BD. In the last case C3 would
  // open a two-byte character, but the comma after it cannot continue one: only C3 is replaced,
  // and the comma survives and still forces the quotes.
  const struct {
    std::string note, field;
  } cases[] = {
      {"plain words", "plain words"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"x;y", "\"x;y\""},
      {"1\r\n2", "\"1\r\n2\""},
      {"1\n2", "\"1\n2\""},
      {"tab\there", "tab\there"},
      {"Привет, мир", "\"Привет, мир\""},
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
      {"\"\xC3,", "\"\"\"\xEF\xBF\xBD,\""},
  };
  std::vector<Record> records;
  std::string expected = std::string(kBom) + "NOTE\r\n";
  for (const auto& c : cases) {
    Record record = testing::kFirstExportRecord;
    // Position 12 is the NOTE field; the other values stay valid, so only the note varies.
    record[12] = c.note;
    records.push_back(record);
    expected += c.field + "\r\n";
  }
  OpenTable(records);
  EXPECT_EQ(Csv(Only({kFieldNote})), expected);
}

// A number column takes a comma or a point, an exponent and a unit after the number: "4.05E+001"
// gives 40.5 and "22,10 °C" gives 22.1. "+INF", "нет датчика" and dashes leave it empty, while
// "-0" keeps its sign. The text column beside it keeps the original, losing only trailing blanks:
// "  -- " becomes "  --".
TEST_F(CsvExportTest, NumbersWithAPointAndMomentsOnlyWhereTheTextsRead) {
  // A moment needs both a readable time and a date that exists. "14.05.10" passes with points, and
  // 29.02.08 is a leap day, but 29.02.09 is not a date, 25:00:00 is not a time and an empty time
  // gives nothing. The year 99 is read as 2099.
  const struct {
    std::string value, t, time, date, line;
  } cases[] = {
      {"4,05", "21.95 °C", "14:05:10", "28.02.09",
       "4.05,\"4,05\",21.95,21.95 °C,14:05:10,28.02.09,2009-02-28T14:05:10"},
      {"  -- ", "22,10 °C", "14.05.10", "29.02.08",
       ",  --,22.1,\"22,10 °C\",14.05.10,29.02.08,2008-02-29T14:05:10"},
      {"4.05E+001", "нет датчика", "", "28.02.09", "40.5,4.05E+001,,нет датчика,,28.02.09,"},
      {"-1,5e-3", "", "25:00:00", "28.02.09", "-0.0015,\"-1,5e-3\",,,25:00:00,28.02.09,"},
      {"+INF", "7", "12:00:00", "29.02.09", ",+INF,7,7,12:00:00,29.02.09,"},
      {"12345678", "-0", "00:00:00", "31.12.99",
       "12345678,12345678,-0,-0,00:00:00,31.12.99,2099-12-31T00:00:00"},
  };
  std::vector<Record> records;
  std::string expected =
      std::string(kBom) + "VALUE,VALUE (текст),T,T (текст),TIME,DATE,Дата и время\r\n";
  for (const auto& c : cases) {
    Record record = testing::kFirstExportRecord;
    // Positions 6, 7, 10 and 11 are VALUE, T, TIME and DATE in the order of LogFieldDefs().
    record[6] = c.value;
    record[7] = c.t;
    record[10] = c.time;
    record[11] = c.date;
    records.push_back(record);
    expected += c.line + "\r\n";
  }
  OpenTable(records);
  EXPECT_EQ(Csv(Only({kFieldValue, kFieldT, kFieldTime, kFieldDate})), expected);
}

TEST_F(CsvExportTest, NothingWithoutRecordsAndEmptyCellsForAFieldTheTableLacks) {
  OpenTable({});
  // The sink fails the test if it is called at all: without records not even the mark or the
  // header may be written.
  EXPECT_FALSE(WriteCsv(DesignColumns(false), table_, [](std::string_view) { FAIL(); }));
  // A table that was never opened counts as one without records, and no file is created for it.
  DbfTable closed;
  EXPECT_FALSE(WriteCsvFile(dir_.File("out.csv"), DesignColumns(false), closed));
  EXPECT_FALSE(fs::exists(dir_.File("out.csv")));

  table_.Close();
  std::vector<FieldDef> fields = LogFieldDefs();
  // The end of the range is exclusive, so exactly positions 6 and 7 go.
  fields.erase(fields.begin() + 6, fields.begin() + 8);  // no VALUE, no T
  const std::string path = dir_.File("other.dbf");
  DbfTable::Create(path, 3, 0, fields);
  table_.Open(path, OpenMode::kExclusive);
  table_.Append();
  table_.SetField("N", int64_t{5});
  table_.Post();
  // The header keeps the columns of the missing VALUE, and DATE alone is enough to bring the
  // moment column. The row is 5 and four empty cells.
  EXPECT_EQ(Csv(Only({kFieldN, kFieldValue, kFieldDate})),
            std::string(kBom) + "N,VALUE,VALUE (текст),DATE,Дата и время\r\n5,,,,\r\n");
}

TEST_F(CsvExportTest, FileReplacesTheTargetOnlyWhenWholeAndFailuresLeaveNothing) {
  OpenTable({testing::kFirstExportRecord});
  const std::string path = dir_.File("out.csv");
  // The temporary stream closes at the end of this statement, so the old bytes are on the disk
  // before the export replaces them.
  std::ofstream(path, std::ios::binary) << "old";
  ASSERT_TRUE(WriteCsvFile(path, DesignColumns(false), table_));
  // The file must hold the same bytes as the sink receives.
  EXPECT_EQ(testing::ReadWholeFile(path), Csv(DesignColumns(false)));
  const std::string target = dir_.File("no folder/out.csv");
  try {
    WriteCsvFile(target, DesignColumns(false), table_);
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), ("Unable to open file \"" + target + "\"").c_str());
  }
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_THAT(names, ElementsAre("log.dbf", "out.csv"));  // no temporary file left
}

// Readers of a table with hostile notes. Each prints every cell as the hex of its UTF-8 bytes,
// a blank between two cells, one row per line.
constexpr char kPythonReaders[] = R"(
import sys, csv
import pandas as pd
path = sys.argv[1]
def put(cells): print(" ".join(str(c).encode().hex() for c in cells))
with open(path, encoding="utf-8-sig", newline="") as f:
    for row in csv.reader(f): put(row)
print("pandas")
frame = pd.read_csv(path, dtype=str, keep_default_na=False)
put(frame.columns)
for row in frame.itertuples(index=False): put(row)
print("types")
frame = pd.read_csv(path, parse_dates=["Дата и время", "Дата и время_"])
print(frame["Результат измерения"].dtype, frame["Температура"].dtype, frame["№ п/п"].dtype,
      frame["Дата и время"].dtype, frame["Дата и время_"].dtype)
)";

// LibreOffice's own reading: the file converted to .xlsx, read back by openpyxl, numbers as
// repr() of a float, everything else as its text.
constexpr char kOpenpyxlReader[] = R"(
import sys, openpyxl
for row in openpyxl.load_workbook(sys.argv[1]).active.iter_rows(values_only=True):
    print(" ".join(("" if v is None else repr(float(v)) if isinstance(v, (int, float)) else str(v)).encode().hex() for v in row))
)";

// Turns each pair of digits into one byte, so "2c22" gives a comma and a quote. An empty string
// gives an empty cell.
std::string Unhex(const std::string& hex) {
  std::string text;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return text;
}

// Rows of hex cells from `lines`, up to the line `end`.
Rows ParseRows(std::vector<std::string>::const_iterator& line,
               std::vector<std::string>::const_iterator last, const std::string& end) {
  // `line` is the caller's own iterator and ends up past the `end` line, so the next call goes on
  // with the next section of the same output.
  Rows rows;
  for (; line != last && *line != end; ++line) {
    std::vector<std::string> cells;
    size_t start = 0;
    // Hex digits hold no blanks, so each blank is a border between cells. Two borders in a row
    // enclose an empty cell, and the text after the last one is always added as a cell, even when
    // empty.
    for (size_t blank; (blank = line->find(' ', start)) != std::string::npos; start = blank + 1) {
      cells.push_back(Unhex(line->substr(start, blank - start)));
    }
    cells.push_back(Unhex(line->substr(start)));
    rows.push_back(cells);
  }
  if (line != last) ++line;
  return rows;
}

// Text after the last line break is dropped; Python's print ends each line with one. Line breaks
// inside cells arrive as hex and split nothing.
std::vector<std::string> OutputLines(const std::string& out) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(out.substr(start, end - start));
  }
  return lines;
}

TEST_F(CsvExportTest, PythonPandasAndLibreOfficeReadEveryFieldBack) {
#if defined(_WIN32)
  GTEST_SKIP() << "the readers are Linux programs; the Linux run reads the file the same code "
                  "writes";
#endif
  const std::vector<std::string> notes = {
      "Запятая, точка с запятой; и \"кавычки\"",
      "строка 1\r\nстрока 2",
      "line 1\nline 2",
      "\"",
      ",",
      ";",
      "  пробелы впереди",
      "=1+2",
      "tab\there",
      "Здесь можно оставить пояснения",
  };
  std::vector<Record> records;
  Rows expected = {{"№ п/п", "№ Прибора", "№ режима измерения", "Канал", "Ион",
                    "Результат измерения", "Результат измерения (текст)", "Размерность",
                    "Температура", "Температура (текст)", "Время_", "Дата_", "Дата и время_",
                    "Время", "Дата", "Дата и время", "Пояснения (пользователя)"}};
  for (size_t i = 0; i < notes.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    // Records 3, 6 and 9 hold dashes instead of a reading, so the number column has gaps.
    const bool gap = i % 3 == 2;
    // The record follows the table's field order, with the unit before the ion; the expected row
    // follows the design's columns, with the ion first. The seconds take the last digit of n, so
    // record 10 gets 12:00:00.
    records.push_back({n, "4021", "7", "1", "мг/л", "NO₃⁻", gap ? "  -- " : n + ",25", "23.40 °C",
                       "12:00:0" + n.substr(n.size() - 1), "01.06.24", "10:00:00", "16.06.26",
                       notes[i]});
    expected.push_back({n, "4021", "7", "1", "NO₃⁻", gap ? "" : n + ".25", gap ? "  --" : n + ",25",
                        "мг/л", "23.4", "23.40 °C", records.back()[8], "01.06.24",
                        "2024-06-01T" + records.back()[8], "10:00:00", "16.06.26",
                        "2026-06-16T10:00:00", notes[i]});
  }
  OpenTable(records);
  const std::string path = dir_.File("log.csv");
  ASSERT_TRUE(WriteCsvFile(path, DesignColumns(false), table_));

  const testing::ProgramRun python = testing::RunProgram({Python(), "-c", kPythonReaders, path});
  ASSERT_EQ(python.status, 0) << python.err;
  const std::vector<std::string> lines = OutputLines(python.out);
  auto line = lines.cbegin();
  EXPECT_EQ(ParseRows(line, lines.cend(), "pandas"), expected) << "Python's csv module";
  EXPECT_EQ(ParseRows(line, lines.cend(), "types"), expected) << "pandas, every cell as text";
  ASSERT_NE(line, lines.cend());
  // The gaps make the readings float64, with the missing ones as NaN, while the unbroken record
  // numbers stay int64. A datetime64 column means that pandas parsed every moment.
  EXPECT_EQ(*line, "float64 float64 int64 datetime64[ns] datetime64[ns]");

  // LibreOffice Calc converts the file (comma, quote, UTF-8) to a workbook of its own.
  if (!fs::exists("/usr/bin/soffice")) {
    GTEST_SKIP() << "LibreOffice (soffice) is not installed: its reading is not checked";
  }
  // A profile of its own in the temporary folder keeps this run apart from the user's LibreOffice
  // settings. The output takes the input's base name, so log.csv becomes log.xlsx.
  const testing::ProgramRun convert = testing::RunProgram(
      {"/usr/bin/soffice", "-env:UserInstallation=file://" + dir_.File("profile"), "--headless",
       "--infilter=CSV:44,34,76,1", "--convert-to", "xlsx", "--outdir", dir_.path(), path});
  ASSERT_EQ(convert.status, 0) << convert.err;
  const testing::ProgramRun calc =
      testing::RunProgram({Python(), "-c", kOpenpyxlReader, dir_.File("log.xlsx")});
  ASSERT_EQ(calc.status, 0) << calc.err;
  const std::vector<std::string> calc_lines = OutputLines(calc.out);
  auto calc_line = calc_lines.cbegin();
  const Rows read = ParseRows(calc_line, calc_lines.cend(), "");
  // Fatal on a mismatch, because the loop below indexes both sets of rows together.
  ASSERT_EQ(read.size(), expected.size());
  EXPECT_EQ(read[0], expected[0]);
  for (size_t row = 1; row < read.size(); ++row) {
    SCOPED_TRACE(row);
    ASSERT_EQ(read[row].size(), expected[row].size());
    // The texts as they are (a line break within a cell is LF in a spreadsheet), the numbers as
    // numbers; Calc reads the clocks' columns as it sees fit.
    for (size_t column : {4, 6, 7, 9, 16}) {
      std::string text = expected[row][column];
      for (size_t crlf; (crlf = text.find("\r\n")) != std::string::npos;) text.erase(crlf, 1);
      EXPECT_EQ(read[row][column], text) << column;
    }
    // The reader prints numbers as floats, so record 1 comes back as "1.0" while a reading such as
    // "1.25" looks the same as in the CSV.
    EXPECT_EQ(read[row][0], std::to_string(row) + ".0");
    EXPECT_EQ(read[row][5], expected[row][5]);
    EXPECT_EQ(read[row][8], "23.4");
  }
}

}  // namespace
}  // namespace ionlog

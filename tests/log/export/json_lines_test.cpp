// JSON Lines of log records: the documented keys and values, and every line accepted by an
// independent JSON reader (Python's json) with the texts read back as the table holds them.
#include "log/export/json_lines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "log/export/export_records.h"
#include "log/table/log_schema.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace ionlog {
namespace {

namespace fs = std::filesystem;
using Record = testing::ExportRecord;

// Unlike a plain list of values, the fixture lets a test leave fields out of the table: values are
// looked up by field name. Lines() then gathers the whole output in one string for the tests to
// take apart.
class JsonLinesTest : public ::testing::Test {
 protected:
  ~JsonLinesTest() override { table_.Close(); }

  // Leaves the last appended record current, so the export has to go to the first one itself.
  // `fields` may be a subset of the log schema, but each name must come from it.
  void OpenTable(const std::vector<Record>& records,
                 const std::vector<FieldDef>& fields = LogFieldDefs()) {
    const std::string path = dir_.File("log.dbf");
    DbfTable::Create(path, 3, 0, fields);
    table_.Open(path, OpenMode::kExclusive);
    table_.set_sync_each_post(false);
    for (const Record& record : records) {
      table_.Append();
      for (const FieldDef& field : fields)
        table_.SetField(field.name, record[LogFieldIndex(field.name)]);
      table_.Post();
    }
  }

  // Gives the position of a field's value within a record, which follows the full schema even when
  // the table has fewer fields. An unknown name would yield 0, the index of N.
  static size_t LogFieldIndex(const std::string& name) {
    const std::vector<FieldDef> fields = LogFieldDefs();
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].name == name) return i;
    }
    return 0;
  }

  // Expects the export to report success, so it suits tables with records; the test of a closed
  // table calls WriteJsonLines directly.
  std::string Lines() {
    std::string text;
    EXPECT_TRUE(WriteJsonLines(table_, [&text](std::string_view piece) { text.append(piece); }));
    return text;
  }

  TempDir dir_;
  DbfTable table_;
};

TEST_F(JsonLinesTest, OneObjectPerRecordWithTheDocumentedKeys) {
  OpenTable({testing::kFirstExportRecord, testing::kSecondExportRecord});
  // Moves away from the first record, so that the check of RecNo() below shows the export's own
  // effect.
  table_.Last();
  // The numeric keys drop what the texts keep: 7.00 becomes 7 beside "7.00". In the second record
  // the empty VALUE and the empty meter clock become null, while value_text stays an empty string.
  // Date and time fields are joined into one ISO text.
  EXPECT_EQ(Lines(),
            "{\"n\":1,\"factory_number\":12345,\"mode\":14,\"channel\":2,\"ion\":\"Ca²⁺\","
            "\"unit\":\"pH\",\"value\":7,\"value_text\":\"7.00\",\"temperature\":22.5,"
            "\"temperature_text\":\"22.50 °C\",\"time\":\"2009-02-28T14:05:10\","
            "\"meter_time\":\"2009-02-28T14:05:09\",\"note\":\"Здесь можно оставить пояснения\"}\n"
            "{\"n\":2,\"factory_number\":12345,\"mode\":14,\"channel\":2,\"ion\":\"Ca²⁺\","
            "\"unit\":\"мг/л\",\"value\":null,\"value_text\":\"\",\"temperature\":22.6,"
            "\"temperature_text\":\"22.60 °C\",\"time\":\"2009-02-28T14:05:13\","
            "\"meter_time\":null,\"note\":\"a < b & c\"}\n");
  EXPECT_EQ(table_.RecNo(), 1);  // the first record is current afterwards

  DbfTable closed;
  // The sink fails the test if called, so a closed table must give false without writing even an
  // empty piece.
  EXPECT_FALSE(WriteJsonLines(closed, [](std::string_view) { FAIL(); }));
}

TEST_F(JsonLinesTest, EscapesEveryControlCharacterAndRepairsBrokenUtf8) {
  // Beyond what JSON demands, 0x7F, the C1 control U+0085 and the separators U+2028 and U+2029 are
  // escaped as well. The no-break space U+00A0, just past the C1 range, stays as it is, and each
  // broken byte here becomes one U+FFFD.
  const struct {
    std::string note, json;
  } cases[] = {
      {"plain", "\"plain\""},
      {"\"quoted\" \\ back", "\"\\\"quoted\\\" \\\\ back\""},
      {"a\r\nb\tc\bd\fe", "\"a\\r\\nb\\tc\\bd\\fe\""},
      {"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\""},
      {"C1 \xC2\x85 ok \xC2\xA0", "\"C1 \\u0085 ok \xC2\xA0\""},
      {"sep \xE2\x80\xA8 \xE2\x80\xA9", "\"sep \\u2028 \\u2029\""},
      {"bad \xFF \xD0", "\"bad \xEF\xBF\xBD \xEF\xBF\xBD\""},
      {"Привет, мир", "\"Привет, мир\""},
  };
  std::vector<Record> records;
  for (const auto& c : cases) {
    Record record = testing::kFirstExportRecord;
    record[12] = c.note;
    records.push_back(record);
  }
  OpenTable(records);
  const std::string text = Lines();
  size_t start = 0;
  for (const auto& c : cases) {
    // Splitting at newlines works only because a newline inside a note is escaped; a raw one would
    // end the line early and fail the comparison.
    const size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(start, end - start);
    const std::string note = ",\"note\":" + c.json + "}";
    EXPECT_TRUE(line.ends_with(note)) << line;
    start = end + 1;
  }
  // The last newline must be the end of the text: no line beyond the cases.
  EXPECT_EQ(start, text.size());
}

// Numbers are JSON numbers whatever the text held: no plus sign, no leading zero.
TEST_F(JsonLinesTest, NumbersAreValidJsonNumbers) {
  // A comma is read as the decimal separator, an exponent is written out (4.05E+001 gives 40.5),
  // and trailing zeros go. Minus zero keeps its sign, which JSON permits, and text that is no
  // number gives null.
  const struct {
    std::string value, json;
  } cases[] = {{"+5", "5"},    {"007", "7"},      {"-0", "-0"},          {"0", "0"},
               {"-12", "-12"}, {"6,860", "6.86"}, {"4.05E+001", "40.5"}, {"1e-7", "0.0000001"},
               {"x", "null"}};
  std::vector<Record> records;
  for (const auto& c : cases) {
    Record record = testing::kFirstExportRecord;
    record[6] = c.value;
    records.push_back(record);
  }
  OpenTable(records);
  const std::string text = Lines();
  size_t start = 0;
  for (const auto& c : cases) {
    const size_t at = text.find(",\"value\":", start);
    ASSERT_NE(at, std::string::npos);
    // The number runs from the key to the next comma, so a decimal comma left in the output would
    // cut it short and fail.
    EXPECT_EQ(text.substr(at, text.find(',', at + 1) - at), ",\"value\":" + c.json) << c.value;
    // Goes on after this record's line, so the next search cannot find the same value again.
    start = text.find('\n', at);
  }
}

TEST_F(JsonLinesTest, AFieldTheTableLacksReadsAsEmpty) {
  std::vector<FieldDef> fields = LogFieldDefs();
  // VALUE has index 6 in the schema. Its number then reads as null and its text as empty, where
  // the clipboard copy would throw for a missing field.
  fields.erase(fields.begin() + 6);  // no VALUE
  fields.pop_back();                 // no NOTE
  OpenTable({testing::kFirstExportRecord}, fields);
  const std::string text = Lines();
  EXPECT_NE(text.find(",\"value\":null,\"value_text\":\"\","), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with(",\"note\":\"\"}\n")) << text;
}

// Python's json reads every line, as a script reading `dump --json` or `collect --json` would,
// and finds each record's note and numbers as the table holds them.
constexpr char kJsonReader[] = R"(
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    record = json.loads(line)
    print(record["note"].encode().hex(), record["value"], record["temperature"], record["n"])
)";

TEST_F(JsonLinesTest, PythonReadsEveryLineBack) {
#if defined(_WIN32)
  GTEST_SKIP() << "the reader is a Linux program; the Linux run reads the lines the same code "
                  "writes";
#endif
  const std::vector<std::string> notes = {"Запятая, точка с запятой; и \"кавычки\"",
                                          "строка 1\r\nстрока 2",
                                          "\\ \x01 \x1b[31m \x7f \xE2\x80\xA8", "tab\there", ""};
  std::vector<Record> records;
  std::string expected;
  for (size_t i = 0; i < notes.size(); ++i) {
    Record record = testing::kFirstExportRecord;
    record[0] = std::to_string(i + 1);
    // Even positions hold a text without a number, which Python shows as None; odd ones hold a
    // decimal comma, read as 6.86.
    record[6] = i % 2 == 0 ? "  -- " : "6,86";
    record[12] = notes[i];
    records.push_back(record);
    std::string hex;
    // The notes are compared as hex because their line breaks and control characters would upset
    // the printed lines. The unsigned type keeps bytes above 0x7F from becoming negative indexes:
    // 0xD0 gives "d0".
    for (unsigned char c : notes[i]) {
      hex += "0123456789abcdef"[c >> 4];
      hex += "0123456789abcdef"[c & 15];
    }
    expected += hex + (i % 2 == 0 ? " None" : " 6.86") + " 22.5 " + std::to_string(i + 1) + "\n";
  }
  OpenTable(records);
  const std::string path = dir_.File("lines.jsonl");
  // The temporary stream closes at the end of the statement, so the file is complete before Python
  // opens it.
  std::ofstream(path, std::ios::binary) << Lines();
  const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const testing::ProgramRun run = testing::RunProgram({python, "-c", kJsonReader, path});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expected);
}

}  // namespace
}  // namespace ionlog

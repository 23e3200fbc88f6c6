/*
 * Checks the figures that the stats command prints for a log table, which records a range takes
 * in, and how wrong ranges and unusable tables are refused. The fixture writes small DBF tables
 * into a temporary directory through DbfTable, and each test then runs the tool on the path and
 * compares exit status, stdout and stderr. A table is closed or out of scope before the tool reads
 * it, so the tool meets a finished file. Status 2 means a wrong command line, which includes a
 * position past the table's end, and 1 means a table that cannot be used.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf/dbf_table.h"
#include "dbf/dbf_test_util.h"
#include "support/run_tool.h"

namespace ionlog {
namespace {

using testing::LogSchema;
using testing::ProgramRun;
using testing::ReadFile;
using testing::RunTool;
using testing::TempDir;

// The twelve tab-separated columns that head each successful output. A table without records gives
// this line and nothing more.
constexpr const char* kTitle =
    "CHAN\tUNIT\tCOUNT\tMEAN\tSD\tMIN\tN_MIN\tMAX\tN_MAX\tFIRST\tLAST\tDRIFT_PER_HOUR\n";

class StatsCommandTest : public ::testing::Test {
 protected:
  // Value and time are texts, as the log stores them, so a test can write a comma, padding, an
  // exponent or dashes exactly as it wants the tool to meet them.
  struct Row {
    int64_t chan;
    const char* unit;
    const char* value;
    const char* time;
  };

  // A log table of the rows, numbered from 1, all on 05.03.09.
  std::string MakeLogTable(const std::vector<Row>& rows) {
    // The file name is fixed, so a test gets one such table; a second one in the same directory
    // needs another name.
    const std::string path = dir_.File("DATA 1.DBF");
    DbfTable::Create(path, 3, 0, LogSchema());
    DbfTable table;
    table.Open(path, OpenMode::kExclusive);
    int64_t n = 0;
    for (const Row& row : rows) {
      table.Append();
      // Counting up before use makes N equal to the record's place, starting at 1. The expected
      // N_MIN and N_MAX cells can therefore be read off the order of the rows.
      table.SetField("N", ++n);
      table.SetField("CHAN", row.chan);
      table.SetField("UNIT", std::string(row.unit));
      table.SetField("VALUE", std::string(row.value));
      table.SetField("TIME", std::string(row.time));
      table.SetField("DATE", std::string("05.03.09"));
      table.Post();
    }
    // Closed before the path is handed out, so that the tool and ReadFile see all records on disk.
    table.Close();
    return path;
  }

  // N is the one field set, since the caller needs a count of exactly one active record and no
  // readings. The file name differs from that of MakeLogTable, which lets both tables stand in one
  // test.
  std::string MakeOneRecordTable() {
    const std::string path = dir_.File("one.dbf");
    DbfTable::Create(path, 3, 0, LogSchema());
    DbfTable table;
    table.Open(path, OpenMode::kExclusive);
    table.Append();
    table.SetField("N", int64_t{1});
    table.Post();
    return path;
  }

  // GoogleTest builds a new fixture object for each test, so the tables of one test are not seen
  // by another.
  TempDir dir_;
};

TEST_F(StatsCommandTest, OneLinePerChannelAndUnit) {
  // pH: 6, 7, 8 at 0, 30 and 60 minutes: mean 7, sd 1, drift 2 per hour; mV has one value.
  const std::string path = MakeLogTable({{1, "pH", " 6,00 ", "14:00:00"},
                                         {1, "mV", "-123.5 ", "14:00:00"},
                                         {1, "pH", "  -- ", "14:15:00"},
                                         {1, "pH", "7.00E+000", "14.30.00"},
                                         {1, "pH", " 8.00 ", "15:00:00"}});
  // The bytes before the run, compared again afterwards to show that reading the statistics leaves
  // the table unchanged.
  const std::string bytes = ReadFile(path);
  const ProgramRun run = RunTool({"stats", path});
  EXPECT_EQ(run.status, 0) << run.err;
  // The "--" record holds no reading, so pH counts 3 of its 4 records, with the highest value in
  // record 5. Its sd is the root of (1 + 0 + 1) / 2, which is 1, and its drift is (8 - 6) over one
  // hour. A single mV value allows neither, so both cells stay empty. pH comes before mV, as in
  // the table.
  EXPECT_EQ(run.out, std::string(kTitle) +
                         "1\tpH\t3\t7\t1\t6\t1\t8\t5\t6\t8\t2\n"
                         "1\tmV\t1\t-123.5\t\t-123.5\t2\t-123.5\t2\t-123.5\t-123.5\t\n");
  EXPECT_EQ(ReadFile(path), bytes);

  // Rounded as the chart window shows them, to one decimal more than the texts are written
  // with (" 6,00 ", "7.00E+000" and " 8.00 ": two); the flag goes anywhere on the line.
  const ProgramRun rounded = RunTool({"stats", "--rounded", path});
  EXPECT_EQ(rounded.status, 0) << rounded.err;
  // The decimals are chosen for each line: the pH texts have two, so its values get three, while
  // "-123.5" has one and its values get two. SD and drift are shown here with one.
  EXPECT_EQ(rounded.out, std::string(kTitle) +
                             "1\tpH\t3\t7.000\t1.0\t6.000\t1\t8.000\t5\t6.000\t8.000\t2.0\n"
                             "1\tmV\t1\t-123.50\t\t-123.50\t2\t-123.50\t2\t-123.50\t-123.50\t\n");
  // The flag is accepted once; repeating it makes the command line wrong.
  EXPECT_EQ(RunTool({"stats", path, "--rounded", "--rounded"}).status, 2);

  const ProgramRun range = RunTool({"stats", path, "--from", "3", "--to", "4"});
  EXPECT_EQ(range.status, 0) << range.err;
  // Record 3 is the "--" one and record 4 reads 7.00, so pH has one value and thus no sd or drift.
  // mV has no record between 3 and 4 but keeps its line, with a count of 0 and empty cells.
  EXPECT_EQ(range.out, std::string(kTitle) +
                           "1\tpH\t1\t7\t\t7\t4\t7\t4\t7\t7\t\n"
                           "1\tmV\t0\t\t\t\t\t\t\t\t\t\n");
}

// Past 99999 readings the running number N starts again at 1, so one N names several records:
// --from/--to count every record of those numbers, --first/--last the active records at those
// places in the table (a deleted record takes no place), --tail the last active records.
TEST_F(StatsCommandTest, PlacesSelectRecordsWhereRunningNumbersRepeat) {
  const std::string path = dir_.File("wrapped.dbf");
  DbfTable::Create(path, 3, 0, LogSchema());
  {
    DbfTable table;
    table.Open(path, OpenMode::kExclusive);
    // The active places are 1 to 4 with N 99998, 99999, 1 and 2. The deleted record shares N 1
    // with its successor and holds the largest value, so counting it by mistake would show in MAX.
    const struct {
      int64_t n;
      const char* value;
      bool deleted;
    } rows[] = {
        {99998, "1.00 ", false}, {99999, "2.00 ", false}, {1, "9.00 ", true},
        {1, "3.00 ", false},     {2, "4.00 ", false},
    };
    for (const auto& row : rows) {
      table.Append();
      table.SetField("N", row.n);
      table.SetField("CHAN", int64_t{1});
      table.SetField("UNIT", std::string("pH"));
      table.SetField("VALUE", std::string(row.value));
      table.SetField("TIME", std::string("14:00:00"));
      table.SetField("DATE", std::string("05.03.09"));
      table.Post();
      // Deleting marks the record just posted, which stays in the file; the row after it takes the
      // third active place.
      if (row.deleted) table.Delete();
    }
  }
  const struct {
    // --last is the end position and not a number of records: alone, "--last 1" takes the first
    // record, where "--tail 1" takes the final one. "--first 2 --last 3" covers N 99999 and N 1, a
    // range that --from and --to could not express because 99999 is greater than 1.
    std::vector<std::string> range;
    // COUNT, MIN, N_MIN, MAX, N_MAX, FIRST, LAST
    std::vector<std::string> cells;
  } cases[] = {
      {{"--first", "2", "--last", "3"}, {"2", "2", "99999", "3", "1", "2", "3"}},
      {{"--from", "1", "--to", "2"}, {"2", "3", "1", "4", "2", "3", "4"}},
      {{"--first", "4"}, {"1", "4", "2", "4", "2", "4", "4"}},
      {{"--last", "1"}, {"1", "1", "99998", "1", "99998", "1", "1"}},
      {{"--last", "4"}, {"4", "1", "99998", "4", "2", "1", "4"}},
      {{"--tail", "1"}, {"1", "4", "2", "4", "2", "4", "4"}},
      {{"--tail", "3"}, {"3", "2", "99999", "4", "2", "2", "4"}},
      {{"--tail", "9"}, {"4", "1", "99998", "4", "2", "1", "4"}},  // fewer: all of them
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"stats", path};
    args.insert(args.end(), c.range.begin(), c.range.end());
    const ProgramRun run = RunTool(args);
    ASSERT_EQ(run.status, 0) << ::testing::PrintToString(c.range) << run.err;
    // The title has to be there before it is cut off by its length below.
    ASSERT_EQ(run.out.rfind(kTitle, 0), 0u) << run.out;
    std::vector<std::string> line;
    std::string cell;
    for (const char ch : run.out.substr(std::string(kTitle).size())) {
      // A line break closes a cell just as a tab does, so the last column is kept even when it is
      // empty.
      if (ch == '\t' || ch == '\n') {
        line.push_back(cell);
        cell.clear();
      } else {
        cell += ch;
      }
    }
    // All rows share one channel and unit, so one line of twelve cells is due. A second line would
    // give 24 and stop here, before the indexes below are used.
    ASSERT_EQ(line.size(), 12u) << run.out;
    // CHAN, UNIT, MEAN, SD and the drift are left out. The extra parentheses are needed because
    // the preprocessor would take the commas inside the braces as separators of macro arguments.
    EXPECT_EQ(
        (std::vector<std::string>{line[2], line[5], line[6], line[7], line[8], line[9], line[10]}),
        c.cells)
        << ::testing::PrintToString(c.range);
  }
  const ProgramRun help = RunTool({"help", "stats"});
  EXPECT_NE(help.out.find("--from and --to select by the running number N"), std::string::npos);
  EXPECT_NE(help.out.find("--first and --last select by position"), std::string::npos);
  EXPECT_NE(help.out.find("--tail K takes the last K active records"), std::string::npos);
}

// A position the table does not reach is a mistake on the command line, not a range without
// readings; so is a mix of the kinds of range.
TEST_F(StatsCommandTest, PositionsPastTheTableAndMixedRangesAreWrongCommandLines) {
  const std::string path = MakeLogTable({{1, "pH", "7.00 ", "14:00:00"},
                                         {1, "pH", "7.01 ", "14:00:03"},
                                         {1, "pH", "7.02 ", "14:00:06"}});
  // A position past the end is answered with the two usages that work by position. Mixed, repeated
  // or out-of-range options bring all three, as all_usages has them.
  const std::string places_usage =
      "usage: ionlog-tool stats TABLE [--first K] [--last K] [--rounded]\n"
      "usage: ionlog-tool stats TABLE [--tail K] [--rounded]\n";
  const std::string all_usages =
      "usage: ionlog-tool stats TABLE [--from N] [--to N] [--rounded]\n" + places_usage;
  const struct {
    // For a mix of --first or --last with --tail, the message is the same whichever option comes
    // first.
    std::vector<std::string> range;
    std::string err;
  } cases[] = {
      {{"--first", "2000000"},
       "--first: 2000000 is past the end of the table (3 active records)\n" + places_usage},
      {{"--first", "1", "--last", "4"},
       "--last: 4 is past the end of the table (3 active records)\n" + places_usage},
      {{"--tail", "2", "--first", "1"},
       "--first/--last and --tail cannot be given together\n" + all_usages},
      {{"--last", "2", "--tail", "2"},
       "--first/--last and --tail cannot be given together\n" + all_usages},
      {{"--to", "3", "--tail", "2"},
       "--from/--to and --tail cannot be given together\n" + all_usages},
      {{"--tail", "0"}, "--tail: 0 is not between 1 and 9223372036854775807\n" + all_usages},
      {{"--tail", "1", "--tail", "2"}, "--tail is given twice\n" + all_usages},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"stats", path};
    args.insert(args.end(), c.range.begin(), c.range.end());
    const ProgramRun run = RunTool(args);
    EXPECT_EQ(run.status, 2) << ::testing::PrintToString(c.range);
    // Compared in full, so both the reason and the choice of usage lines are fixed.
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  // With one record the message has to use the singular, "1 active record".
  const ProgramRun one_record = RunTool({"stats", MakeOneRecordTable(), "--first", "2"});
  EXPECT_EQ(one_record.status, 2);
  EXPECT_EQ(one_record.err.substr(0, one_record.err.find('\n')),
            "--first: 2 is past the end of the table (1 active record)");
  // The last position the table has is still a range.
  EXPECT_EQ(RunTool({"stats", path, "--first", "3", "--last", "3"}).status, 0);
}

TEST_F(StatsCommandTest, WrongCommandLinesAndTables) {
  // A log table with all its fields but no record, used for the wrong command lines and then for
  // the run that succeeds.
  const std::string path = MakeLogTable({});
  const std::string other = dir_.File("other.dbf");
  // A well-formed table that has none of the log's fields; the tool has to fail on it with 1, as
  // it does for a missing file.
  DbfTable::Create(other, 3, 0, {FieldDef{"NAME", FieldKind::kText, 10, {}}});
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"stats"}, 2},
      {{"stats", path, "--from"}, 2},
      {{"stats", path, "--from", "x"}, 2},
      {{"stats", path, "--to", "3", "--to", "4"}, 2},
      {{"stats", path, "--from", "5", "--to", "4"}, 2},
      {{"stats", path, path}, 2},
      {{"stats", path, "--extended"}, 2},
      {{"stats", dir_.File("missing.dbf")}, 1},
      {{"stats", other}, 1},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunTool(c.args);
    EXPECT_EQ(run.status, c.status) << c.args.back() << ": " << run.err;
    EXPECT_FALSE(run.err.empty());
    EXPECT_EQ(run.out, "");
  }
  const ProgramRun empty = RunTool({"stats", path});
  EXPECT_EQ(empty.status, 0) << empty.err;
  // No records is not an error: the title is printed and no channel line follows.
  EXPECT_EQ(empty.out, kTitle);
  const ProgramRun help = RunTool({"help", "stats"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: ionlog-tool stats TABLE [--from N] [--to N] [--rounded]\n", 0),
            0u);
}

}  // namespace
}  // namespace ionlog

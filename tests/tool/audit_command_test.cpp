// ionlog-tool audit, and the --audit of collect and copy: a simulated meter logged with the
// trail on, changes through the core's log table, then the trail listed and checked.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "dbf/dbf_test_util.h"
#include "log/table/log_schema.h"
#include "log/table/log_table.h"
#include "support/files.h"
#include "support/run_tool.h"

namespace ionlog {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using testing::ProgramRun;
using testing::ReadWholeFile;
using testing::RunTool;
using ::testing::StartsWith;

// Fixture giving each test its own folder and table path. The tests first fill the table by
// running the tool, then look at the journal only through the tool's output and exit status.
class AuditCommandTest : public ::testing::Test {
 protected:
  // Three simulated readings logged with --audit, the second's note edited and the third
  // deleted through the log table, which continues the journal with the trail off.
  void CollectAndEdit() {
    const ProgramRun collect =
        RunTool({"collect", "--port", "SIM", "--virtual-time", "--count", "3", "--audit", table_});
    ASSERT_EQ(collect.status, 0) << collect.err;
    LogTable log("", nullptr);
    // The trail is switched off here, so the IsAudited check below shows that the existing journal
    // alone keeps the table audited. The third text is the program name these entries carry, which
    // the listing test accepts beside ionlog-tool.
    log.SetAuditSettings({false, {"", "", "ionlog 0.1.0"}, nullptr});
    log.OpenLogTable(table_);
    ASSERT_TRUE(log.IsAudited());
    log.SetFieldText(2, kFieldNote, "электрод промыт");
    log.DeleteRecord(3);
    log.CloseLogTable();
  }

  // Must stay before table_, whose initializer calls dir_.File.
  TempDir dir_;
  const std::string table_ = dir_.File("log.dbf");
};

TEST_F(AuditCommandTest, ListsEveryChangeWithItsTextsAndVerifiesTheUntouchedTable) {
  CollectAndEdit();
  const ProgramRun list = RunTool({"audit", table_});
  ASSERT_EQ(list.status, 0) << list.err;
  const std::vector<std::string> lines = Lines(list.out);
  // Three appends and six single entries make nine. Entry numbers start at 1, so lines[7], the
  // edit, is entry 8.
  ASSERT_EQ(lines.size(), 9u) << list.out;  // create start 3×append stop open edit delete
  EXPECT_THAT(lines[0],
              AllOf(StartsWith("1\t"), HasSubstr("\tionlog-tool "), HasSubstr("\tcreate")));
  EXPECT_THAT(lines[1], HasSubstr("\tstart\tport=SIM"));
  EXPECT_THAT(lines[2], HasSubstr("\tappend\trecord=1\tsha256="));
  EXPECT_THAT(lines[5], HasSubstr("\tstop\tport=SIM\tmeter="));
  // The old text is the default note the reading was logged with. The tab after the new text shows
  // that a further column follows it.
  EXPECT_THAT(lines[7], HasSubstr("\tedit\trecord=2\tfield=NOTE\told=" + std::string(kDefaultNote) +
                                  "\tnew=электрод промыт\t"));
  EXPECT_THAT(lines[8], HasSubstr("\tdelete\trecord=3"));
  // Each line: number, time with its offset, computer, user, program.
  const std::regex entry(
      "[0-9]+\t[0-9-]+T[0-9:]+[-+][0-9][0-9]:[0-9][0-9]\t[^\t]+\t[^\t]+\t"
      "ionlog(-tool)? [0-9.]+\t.*");
  // regex_match must cover the whole line, so the closing .* takes in the kind and its details,
  // which are checked above.
  for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, entry)) << line;

  const ProgramRun json = RunTool({"audit", "--json", table_});
  ASSERT_EQ(json.status, 0) << json.err;
  const std::vector<std::string> objects = Lines(json.out);
  // JSON output has one line per entry in the same order, so an index means the same entry in both
  // lists.
  ASSERT_EQ(objects.size(), lines.size());
  EXPECT_THAT(objects[7],
              AllOf(StartsWith("{\"seq\":8,\"time\":\""), HasSubstr("\"kind\":\"edit\""),
                    HasSubstr("\"details\":{\"record\":\"2\",\"field\":\"NOTE\""),
                    HasSubstr("\"new\":\"электрод промыт\"")));

  const ProgramRun verify = RunTool({"audit", "--verify", table_});
  EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
  EXPECT_EQ(verify.out, "9 entries: the chain is whole and the table is as its journal says\n");
}

TEST_F(AuditCommandTest, VerifyNamesWhatAnotherWriterChangedAndExitsWithOne) {
  CollectAndEdit();
  std::string bytes = ReadWholeFile(table_);
  const size_t value = bytes.find("электрод промыт");
  // Without this check a missing text would go unnoticed: npos + 1 wraps to 0 and the file's first
  // byte would be changed instead.
  ASSERT_NE(value, std::string::npos);
  // The file is changed behind the log table's back, so the journal still holds the old text. In
  // UTF-8 the first letter is D1 8D; flipping the lowest bit of its second byte gives D1 8C,
  // another valid letter of the same length, so no field moves.
  bytes[value + 1] ^= 1;  // one byte of the edited note
  testing::WriteFile(table_, bytes);
  const ProgramRun verify = RunTool({"audit", "--verify", table_});
  // Status 1 means the check ran and found a difference; the other tests expect 3 for a table
  // without a journal and 2 for a wrong command line.
  EXPECT_EQ(verify.status, 1);
  // Findings go to standard output, one line each before the summary. The count of 9 also shows
  // that verifying adds no entry.
  EXPECT_THAT(verify.out, AllOf(StartsWith("record 2: field NOTE: the table holds \""),
                                HasSubstr("the journal says \"электрод промыт\"\n"),
                                HasSubstr("1 finding in 9 entries\n")));
}

TEST_F(AuditCommandTest, CopyWithTheTrailStartsFromTheSourcesJournal) {
  CollectAndEdit();
  const std::string copy = dir_.File("copy.dbf");
  const ProgramRun run = RunTool({"copy", table_, copy});  // the source's journal is enough
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(RunTool({"audit", copy}).out);
  // The copy has a short journal of its own instead of the source's nine entries, and its first
  // entry names the source and a hash.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_THAT(lines[0], HasSubstr("\tcopy-of\tsource=" + table_ + "\tsource-hash="));
  EXPECT_EQ(RunTool({"audit", "--verify", copy}).status, 0);
}

TEST_F(AuditCommandTest, ATableWithoutJournalAndWrongCommandLines) {
  // Collected without --audit, so this table has no journal.
  const ProgramRun plain =
      RunTool({"collect", "--port", "SIM", "--virtual-time", "--count", "1", table_});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const struct {
    std::vector<std::string> args;
    int status;
    // Only the beginning of standard error is compared, so an empty text here matches anything and
    // leaves that case to its exit status.
    std::string err;
  } cases[] = {
      {{"audit", "--verify", table_},
       3,
       table_ + " has no audit journal: it was made before the audit trail or without it, and "
                "nothing can be checked\n"},
      {{"audit", table_}, 3, ""},
      {{"audit"}, 2, "TABLE is missing\n"},
      {{"audit", "--json", "--verify", table_}, 2, "--json and --verify cannot be combined\n"},
      {{"audit", "--all", table_}, 2, "unknown option --all\n"},
      {{"copy", "--audit", table_}, 2, "TARGET is missing\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const ProgramRun run = RunTool(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_THAT(run.err, StartsWith(c.err));
    // A refused command prints nothing on standard output, so a script reading it cannot mistake
    // the message for entries.
    EXPECT_EQ(run.out, "");
  }
  // copy --audit gives a copy of a table without a journal one of its own.
  const std::string copy = dir_.File("copy.dbf");
  // Here the option is needed, since the source has no journal for the copy to follow. The verify
  // below would exit with 3 if the copy had none.
  ASSERT_EQ(RunTool({"copy", "--audit", table_, copy}).status, 0);
  EXPECT_EQ(RunTool({"audit", "--verify", copy}).status, 0);
}

}  // namespace
}  // namespace ionlog

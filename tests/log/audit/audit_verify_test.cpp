// The check of a table against its journal as the window runs it: over the journal and the
// records of a moment (what was appended since left out), stoppable, the file's chain check
// agreeing with the one over lines in memory; and the findings looked up by cell.
#include "log/audit/audit_verify.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dbf/dbf_table.h"
#include "log/audit/audit_record.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace ionlog {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const AuditIdentity kBench{"bench-pc", "ivanova", "ionlog 0.1.0"};

AuditNow FixedTime() {
  return [] { return std::string("2026-12-17T10:00:00+03:00"); };
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> Messages(const std::vector<AuditFinding>& findings) {
  std::vector<std::string> messages;
  for (const AuditFinding& finding : findings) messages.push_back(finding.message);
  return messages;
}

void AppendReading(DbfTable& table, const std::string& value) {
  table.Append();
  table.SetField("N", table.RecordCount() + 1);
  table.SetField("VALUE", value);
  table.Post();
}

class AuditVerifyTest : public ::testing::Test {
 protected:
  // A table of three readings whose journal begins with them.
  void SetUp() override {
    DbfTable::Create(path_, 3, 0,
                     {{"N", FieldKind::kNumber, 5, {}}, {"VALUE", FieldKind::kText, 25, {}}});
    DbfTable table;
    table.Open(path_, OpenMode::kExclusive);
    for (const char* value : {"6.86", "6.87", "6.88"}) AppendReading(table, value);
    AuditJournal journal;
    journal.Open(path_, kBench, FixedTime());
    JournalExistingRecords(journal, table);
  }

  TempDir dir_;
  const std::string path_ = dir_.File("log.dbf");
};

TEST_F(AuditVerifyTest, ACheckOfAMomentLeavesOutWhatWasWrittenSince) {
  AuditVerifyScope scope;
  scope.journal_bytes = static_cast<int64_t>(ReadFile(AuditJournalPath(path_)).size());
  scope.records = 3;
  {
    // Written after the moment: a reading the journal never heard of, and an entry of one the
    // table never got (as when the check reads the journal before a reading's two writes end).
    DbfTable table;
    table.Open(path_, OpenMode::kExclusive);
    AppendReading(table, "6.89");
    AuditJournal journal;
    journal.Open(path_, kBench, FixedTime());
    journal.Write(audit_kind::kAppend, {{"record", "5"}, {"sha256", std::string(64, '0')}});
  }
  EXPECT_THAT(Messages(VerifyAuditTrail(path_).findings),
              ElementsAre("record 4: not in the journal (written by another program)",
                          "record 5: journaled just before a crash, a power cut or a full disk, "
                          "but the record never reached the table (not tampering)"));
  const AuditVerification moment = VerifyAuditTrail(path_, scope);
  EXPECT_TRUE(moment.journal_exists);
  EXPECT_EQ(moment.entries, 3);
  EXPECT_THAT(moment.findings, IsEmpty());

  // A change within the moment is still found.
  std::string table = ReadFile(path_);
  table[table.find("6.87")] = '7';
  WriteFile(path_, table);
  EXPECT_THAT(Messages(VerifyAuditTrail(path_, scope).findings),
              ElementsAre("record 2: field VALUE: the table holds \"7.87\", the journal says "
                          "\"6.87\""));
}

TEST_F(AuditVerifyTest, TheCheckReportsItsProgressAndStopsWhenTold) {
  std::vector<std::pair<int64_t, int64_t>> reports;
  const ProgressCallback record = [&](int64_t done, int64_t total) {
    reports.emplace_back(done, total);
    return true;
  };
  AuditVerifyScope scope;
  scope.progress = &record;
  EXPECT_THAT(VerifyAuditTrail(path_, scope).findings, IsEmpty());
  ASSERT_FALSE(reports.empty());
  const int64_t total = static_cast<int64_t>(ReadFile(AuditJournalPath(path_)).size()) + 3;
  EXPECT_EQ(reports.back(), std::make_pair(total, total));

  const ProgressCallback stop = [](int64_t, int64_t) { return false; };
  scope.progress = &stop;
  EXPECT_THROW(VerifyAuditTrail(path_, scope), Cancelled);
}

TEST_F(AuditVerifyTest, TheFilesChainCheckAgreesWithTheCheckOfItsLines) {
  const std::string journal = ReadFile(AuditJournalPath(path_));
  const std::vector<std::string> lines = Lines(journal);
  ASSERT_EQ(lines.size(), 3u);
  const auto join = [](const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += part + "\n";
    return text;
  };
  const std::string torn_entry = [&] {
    // The journal as the program leaves it after a crash cut its last line: ended, then "torn".
    AuditJournal again;
    WriteFile(AuditJournalPath(path_), journal + lines[2].substr(0, 30));
    again.Open(path_, kBench, FixedTime());
    again.Close();
    return ReadFile(AuditJournalPath(path_));
  }();
  const struct {
    std::string text;
    size_t findings;
  } cases[] = {
      {join({lines[0], lines[2], lines[1]}), 2},           // reordered
      {join({lines[0], "hello", lines[1], lines[2]}), 1},  // a line that is no entry
      {journal + lines[2].substr(0, 30), 1},               // cut by a crash
      {torn_entry, 0},                                     // ... and acknowledged
      {[&] {                                               // a text altered
         std::vector<std::string> altered = lines;
         altered[1].replace(altered[1].find("6.87"), 4, "6.97");
         return join(altered);
       }(),
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WriteFile(AuditJournalPath(path_), c.text);
    std::vector<AuditFinding> chain;
    for (const AuditFinding& finding : VerifyAuditTrail(path_).findings) {
      if (finding.record == 0) chain.push_back(finding);
    }
    EXPECT_EQ(chain.size(), c.findings);
    EXPECT_EQ(Messages(chain), Messages(VerifyAuditChain(ParseAuditJournal(c.text))));
  }
}

TEST(AuditFindingsTest, FindsACellsFindingsAndTurnsThemIntoAnEditsWhenTheProgramEditsIt) {
  AuditFinding value;
  value.kind = AuditFinding::Kind::kTable;
  value.what = AuditFinding::What::kFieldDiffers;
  value.record = 2;
  value.field = "VALUE";
  value.table_text = "7.99";
  value.journal_text = "7.02";
  AuditFinding record;
  record.kind = AuditFinding::Kind::kTable;
  record.what = AuditFinding::What::kBytesDiffer;
  record.record = 2;
  AuditFinding line;  // about the journal: no cell
  line.line = 4;
  AuditFindings findings({value, record, line});

  EXPECT_EQ(findings.Of(2, "VALUE").size(), 2u);  // its own and the whole record's
  EXPECT_EQ(findings.Of(2, "NOTE").size(), 1u);
  EXPECT_THAT(findings.Of(1, "VALUE"), IsEmpty());
  ASSERT_NE(findings.JournalText(2, "VALUE"), nullptr);
  EXPECT_EQ(*findings.JournalText(2, "VALUE"), "7.02");
  EXPECT_EQ(findings.JournalText(2, "NOTE"), nullptr);

  findings.NoteEdit(2, "VALUE", "7.99", "7.02", 9);
  EXPECT_EQ(findings.JournalText(2, "VALUE"), nullptr);  // the table now holds the edit's text
  ASSERT_EQ(findings.all().size(), 3u);
  EXPECT_EQ(findings.all()[0].what, AuditFinding::What::kChangedBeforeEdit);
  EXPECT_EQ(findings.all()[0].message,
            "record 2: field VALUE: changed outside the program before the edit at line 9: the "
            "edit found \"7.99\", the journal had \"7.02\"");
  // A change the program learnt of only from its own earlier edit joins the findings.
  findings.NoteEdit(3, "NOTE", "подделка", "проба", 10);
  EXPECT_EQ(findings.Of(3, "NOTE").size(), 1u);
}

}  // namespace
}  // namespace ionlog

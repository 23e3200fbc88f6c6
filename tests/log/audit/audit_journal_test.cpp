/*
 * Tests the audit journal from its text escapes up to the chain of hashes that ties each line to
 * the one before. The first tests pair EscapeAuditText with UnescapeAuditText, and ParseAuditLine
 * with the quicker ScanAuditLine, so that the two of a pair agree. The fixture then writes five
 * entries through AuditJournal, and its tests reopen the journal or damage the resulting lines and
 * compare what VerifyAuditChain reports, word for word. The writer has to run first in them, since
 * a change can be told from the rest only against real hashes.
 */
#include "log/audit/audit_journal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "log/audit/audit_verify.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace ionlog {
namespace {

using ::testing::HasSubstr;

// Binary mode keeps the bytes as stored, so lengths and prefixes can be compared exactly; a file
// that can't be opened reads as empty.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Ends the last line too: a journal text without a final line break would be read as cut short.
std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

const AuditIdentity kBench{"bench-pc", "ivanova", "ionlog 0.1.0"};

AuditNow FixedTime() {
  return [] { return std::string("2026-12-17T10:00:00+03:00"); };
}

std::vector<std::string> Messages(const std::vector<AuditFinding>& findings) {
  std::vector<std::string> messages;
  for (const AuditFinding& finding : findings) messages.push_back(finding.message);
  return messages;
}

TEST(AuditTextTest, EscapesReadBackToTheSameBytes) {
  const struct {
    std::string bytes;
    std::string cell;
  } cases[] = {
      {"plain text", "plain text"},
      {"Здесь можно оставить пояснения", "Здесь можно оставить пояснения"},
      {"a\tb\nc\rd\\e", "a\\tb\\nc\\rd\\\\e"},
      {std::string("\0\x01\x7f", 3), "\\x00\\x01\\x7F"},
      {"\xff\xc3(", "\\xFF\\xC3("},         // no UTF-8: byte by byte
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},  // a surrogate is not UTF-8 either
      {"\xe2\x81\xba", "\xe2\x81\xba"},     // U+207A stays as it is
  };
  // The length is given for the control bytes because a zero byte would end a plain literal. In
  // the case of FF, C3 and a bracket, C3 calls for a continuation byte and gets none, so it is
  // escaped alone while the bracket stays as it is.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(EscapeAuditText(c.bytes), c.cell);
    EXPECT_EQ(UnescapeAuditText(c.cell), c.bytes);
  }
  for (const char* broken : {"\\", "\\q", "\\x4", "\\xG0"}) {
    EXPECT_EQ(UnescapeAuditText(broken), std::nullopt) << broken;
  }
}

TEST(AuditLineTest, RefusesWhatIsNotAnEntry) {
  const std::string hash(64, 'a');
  const struct {
    std::string line;
    const char* reason;
  } cases[] = {
      {"", "too few cells"},
      {"1\tt\tc\tu\tp\tkind", "too few cells"},
      {"x\tt\tc\tu\tp\tkind\t" + hash, "no entry number"},
      {"0\tt\tc\tu\tp\tkind\t" + hash, "no entry number"},
      {"1\tt\tc\tu\tp\t\t" + hash, "no kind"},
      {"1\tt\tc\tu\tp\tkind\tnoequals\t" + hash, "a detail without \"=\""},
      {"1\tt\tc\tu\tp\tkind\tk=\\z\t" + hash, "a malformed escape"},
      {"1\tt\tc\tu\tp\tkind\t" + hash.substr(1), "no hash"},
      {"1\tt\tc\tu\tp\tkind\t" + std::string(64, 'A'), "no hash"},
  };
  // The shortest entry has seven cells: number, time, three for the identity, kind and hash; the
  // second case stops at six. Numbers start at 1, so 0 is refused, and a hash of 63 characters or
  // in capitals fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string reason;
    EXPECT_EQ(ParseAuditLine(c.line, reason), std::nullopt);
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(ScanAuditLine(c.line).has_value(), false);  // the quick read refuses it too
  }
  std::string reason;
  const std::optional<AuditEntry> entry =
      ParseAuditLine("7\tt\tc\tu\tp\tedit\trecord=3\told=a=b\t" + hash, reason);
  ASSERT_TRUE(entry.has_value()) << reason;
  EXPECT_EQ(entry->seq, 7);
  EXPECT_EQ(entry->Number("record"), 3);
  EXPECT_EQ(entry->Detail("old"), "a=b");  // split at the first "="
}

// The quick read of a line's head, which opening a journal uses for its readings' lines, answers
// as the whole parse does, and leaves a line with an escape to it.
TEST(AuditLineTest, TheQuickReadOfAHeadAgreesWithTheWholeParse) {
  const std::string hash(64, 'a');
  const std::string lines[] = {
      "7\tt\tc\tu\tp\tappend\trecord=3\tsha256=x\tNOTE=a=b\t" + hash,
      "8\tt\tc\tu\tp\tclear\trecords=12\t" + hash,
      "9\tt\tc\tu\tp\tedit\trecord=4\trecord=5\tfield=VALUE\t" + hash,
      "10\tt\tc\tu\tp\tstart\t" + hash,
      "11\tt\tc\tu\tp\tappend\trecord=x1\t" + hash,
  };
  // Entry 9 gives its record twice and entry 11 gives no number there; both are still entries, and
  // the two readers must draw the same answer from them.
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    std::string reason;
    const std::optional<AuditEntry> entry = ParseAuditLine(line, reason);
    const std::optional<AuditLineHead> head = ScanAuditLine(line);
    ASSERT_TRUE(entry.has_value()) << reason;
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(head->seq, entry->seq);
    EXPECT_EQ(head->kind, entry->kind);
    EXPECT_EQ(head->hash, entry->hash);
    EXPECT_EQ(head->record, entry->Number("record"));
    EXPECT_EQ(head->records, entry->Number("records"));
  }
  std::string reason;
  // The escaped tab makes the scan give up on a good entry, so its empty result alone doesn't mean
  // that the line is bad.
  const std::string escaped = "7\tt\tc\tu\tp\tappend\trecord=3\tNOTE=a\\tb\t" + hash;
  EXPECT_TRUE(ParseAuditLine(escaped, reason).has_value());
  EXPECT_FALSE(ScanAuditLine(escaped).has_value());
}

class AuditJournalTest : public ::testing::Test {
 protected:
  // A journal of five entries written through the writer.
  std::vector<std::string> WriteFive() {
    AuditJournal journal;
    journal.Open(table_, kBench, FixedTime());
    journal.Write(audit_kind::kCreate, {});
    journal.Write(audit_kind::kStart, {{"port", "ttyUSB0"}});
    journal.Write(audit_kind::kAppend, {{"record", "1"}, {"sha256", std::string(64, '0')}});
    journal.Write(audit_kind::kEdit,
                  {{"record", "1"}, {"field", "NOTE"}, {"old", "a\tb"}, {"new", "проба"}});
    journal.Write(audit_kind::kStop, {{"port", "ttyUSB0"}, {"meter", "1234"}});
    // Read while the journal is still open, so the five lines appear only if each write has
    // already reached the file.
    return Lines(ReadFile(AuditJournalPath(table_)));
  }

  TempDir dir_;
  const std::string table_ = dir_.File("DATA 1.DBF");
};

TEST_F(AuditJournalTest, WritesOneReadableLinePerEntryAndContinuesTheChain) {
  const std::vector<std::string> lines = WriteFive();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(AuditJournalPath(table_), dir_.File("DATA 1.DBF.audit"));
  // The tab inside the old text is stored as a backslash and a t, so it can't be taken for a cell
  // border. The match stops before the hash, which the chain check covers.
  EXPECT_THAT(lines[3], HasSubstr("4\t2026-12-17T10:00:00+03:00\tbench-pc\tivanova\tionlog 0.1.0\t"
                                  "edit\trecord=1\tfield=NOTE\told=a\\tb\tnew=проба\t"));
  EXPECT_THAT(VerifyAuditChain(ParseAuditJournal(ReadFile(AuditJournalPath(table_)))),
              ::testing::IsEmpty());

  // Opened again, the journal goes on after its last entry: nothing before it changes.
  AuditJournal again;
  again.Open(table_, kBench, FixedTime());
  EXPECT_TRUE(again.had_entries());
  EXPECT_EQ(again.highest_record(), 1);
  again.Write(audit_kind::kOpen, {{"records", "1"}});
  again.Close();
  const std::string text = ReadFile(AuditJournalPath(table_));
  EXPECT_EQ(text.substr(0, Join(lines).size()), Join(lines));
  const std::vector<AuditLine> read = ParseAuditJournal(text);
  ASSERT_EQ(read.size(), 6u);
  EXPECT_EQ(read[5].entry->seq, 6);
  EXPECT_THAT(VerifyAuditChain(read), ::testing::IsEmpty());
}

TEST_F(AuditJournalTest, ChainNamesEveryRemovedReorderedOrAlteredLine) {
  const std::vector<std::string> lines = WriteFive();
  // Swapping entries 2 and 3 gives the order 1, 3, 2, 4, 5. Each line is expected to follow the
  // number just read: after 3 comes 4 but 2 is found, after 2 comes 3 but 4 is found, then 5 fits.
  // That makes three findings, while a removed line makes one. An altered text is named once,
  // since the next line is checked against the hash stored on it, which did not change.
  const struct {
    const char* name;
    std::function<void(std::vector<std::string>&)> tamper;
    std::vector<std::string> findings;
  } cases[] = {
      {"a line removed",
       [](auto& l) { l.erase(l.begin() + 2); },
       {"line 3: entry 4 where entry 3 belongs (entries removed, reordered or inserted)"}},
      {"two lines swapped",
       [](auto& l) { std::swap(l[1], l[2]); },
       {"line 2: entry 3 where entry 2 belongs (entries removed, reordered or inserted)",
        "line 3: entry 2 where entry 4 belongs (entries removed, reordered or inserted)",
        "line 4: entry 4 where entry 3 belongs (entries removed, reordered or inserted)"}},
      {"a text altered",
       [](auto& l) { l[3].replace(l[3].find("проба"), 10, "пробы"); },
       {"line 4: entry 4 altered: its hash does not match its text and the entry before"}},
      {"the first line altered",
       [](auto& l) { l[0].replace(l[0].find("ivanova"), 7, "petrova"); },
       {"line 1: entry 1 altered: its hash does not match its text and the entry before"}},
      {"a line that is no entry",
       [](auto& l) { l.insert(l.begin() + 1, "hello"); },
       {"line 2: not an entry (too few cells)"}},
      {"a line re-hashed after its text was changed",
       [](auto& l) {
         // Whoever changes a line and gives it a hash of its own breaks the next one.
         std::string content = l[1].substr(0, l[1].rfind('\t'));
         content.replace(content.find("ttyUSB0"), 7, "ttyUSB1");
         const std::string previous = l[0].substr(l[0].rfind('\t') + 1);
         l[1] = content + "\t" + ChainHash(previous, content);
       },
       {"line 3: entry 3 altered: its hash does not match its text and the entry before"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> tampered = lines;
    c.tamper(tampered);
    EXPECT_EQ(Messages(VerifyAuditChain(ParseAuditJournal(Join(tampered)))), c.findings);
  }
}

TEST_F(AuditJournalTest, ATailCutByACrashIsEndedAndNamedNeverRewritten) {
  const std::vector<std::string> lines = WriteFive();
  const std::string cut = Join(lines) + lines[4].substr(0, 20);  // a sixth entry cut short
  WriteFile(AuditJournalPath(table_), cut);
  const std::vector<AuditFinding> before = VerifyAuditChain(ParseAuditJournal(cut));
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].kind, AuditFinding::Kind::kCrash);
  EXPECT_EQ(before[0].message,
            "line 6: the last entry was cut short by a crash before it was complete");

  AuditJournal journal;
  journal.Open(table_, kBench, FixedTime());
  journal.Write(audit_kind::kOpen, {{"records", "1"}});
  journal.Close();
  const std::string text = ReadFile(AuditJournalPath(table_));
  EXPECT_EQ(text.substr(0, cut.size()), cut);
  const std::vector<AuditLine> read = ParseAuditJournal(text);
  ASSERT_EQ(read.size(), 8u);
  EXPECT_EQ(read[6].entry->kind, "torn");
  EXPECT_EQ(read[6].entry->Number("bytes"), 20);
  EXPECT_EQ(read[6].entry->seq, 6);
  EXPECT_THAT(VerifyAuditChain(read), ::testing::IsEmpty());
}

TEST(AuditJournalReadTest, AMissingJournalIsNoJournal) {
  TempDir dir;
  // The reader takes the journal's own path, while the trail check takes the table's path.
  EXPECT_FALSE(ReadAuditJournal(dir.File("none.dbf.audit")).exists);
  EXPECT_THAT(VerifyAuditTrail(dir.File("none.dbf")).journal_exists, false);
}

}  // namespace
}  // namespace ionlog

/*
 * Exercises the table layer through real files in a temporary folder, checking both what the table
 * object reports and the bytes it leaves on disk. A test usually creates a log table, opens it,
 * changes records through Append or Edit, SetField and Post, then reads the whole file back. The
 * expected bytes are built here by hand, so an error shared by the table's writing and reading
 * still shows. Offsets rest on one layout: 449 header bytes, records of 408 bytes and a one-byte
 * end marker. The date is fixed by the fixture, because writing opens put it into the header.
 */
#include "dbf/dbf_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "dbf/dbf_test_util.h"
#include "platform/error.h"

namespace ionlog {
namespace {

using ::testing::ElementsAre;
using testing::FixedToday;
using testing::LogSchema;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Appears in the header as 109, 3, 5: the year is stored less 1900.
constexpr DbfDate kMarch5 = {2009, 3, 5};
const char kNote[] = "Здесь можно оставить пояснения";

// Pads by bytes, not characters, so a Cyrillic text gets fewer blanks than its letters suggest.
// The text must not be longer than the length: the unsigned difference would wrap to a huge count.
std::string Pad(const std::string& text, size_t length) {
  return text + std::string(length - text.size(), ' ');
}

// The header block of a new log table, written out byte by byte from the format.
std::string ExpectedLogHeader(uint32_t count, uint8_t language_byte = 0) {
  std::string bytes(32, '\0');
  bytes[0] = 0x03;
  bytes[1] = 109;
  bytes[2] = 3;
  bytes[3] = 5;
  // One byte of the count is filled in, so this helper serves counts below 256.
  bytes[4] = static_cast<char>(count);
  // Low byte first: 0x01C1 = 449 = 32 + 13 * 32 + 1, the header, thirteen descriptors and the
  // terminator.
  bytes[8] = static_cast<char>(0xC1);
  bytes[9] = 0x01;
  // 0x0198 = 408 = 1 + 4 * 5 + 4 * 25 + 4 * 8 + 255, the deletion flag and the fields.
  bytes[10] = static_cast<char>(0x98);
  bytes[11] = 0x01;
  bytes[29] = static_cast<char>(language_byte);
  const struct {
    const char* name;
    char type;
    int length;
  } fields[] = {{"N", 'N', 5},        {"NDEV", 'N', 5},     {"MODE", 'N', 5},   {"CHAN", 'N', 5},
                {"UNIT", 'C', 25},    {"ION", 'C', 25},     {"VALUE", 'C', 25}, {"T", 'C', 25},
                {"DEV_TIME", 'C', 8}, {"DEV_DATE", 'C', 8}, {"TIME", 'C', 8},   {"DATE", 'C', 8},
                {"NOTE", 'C', 255}};
  for (const auto& field : fields) {
    std::string descriptor(32, '\0');
    // Replaces just the name's own length, so the rest of the name area stays NUL.
    descriptor.replace(0, std::string(field.name).size(), field.name);
    descriptor[11] = field.type;
    descriptor[16] = static_cast<char>(field.length);
    bytes += descriptor;
  }
  bytes += '\x0D';
  return bytes;
}

class DbfTableTest : public ::testing::Test {
 protected:
  std::string NewLogTable(const std::string& name = "DATA 1.DBF") {
    const std::string path = dir_.File(name);
    DbfTable::Create(path, 3, 0, LogSchema());
    return path;
  }

  // Appends records whose N is 1..count and whose NOTE says which record it is.
  void AppendNumbered(DbfTable& table, int count) {
    for (int i = 1; i <= count; ++i) {
      table.Append();
      table.SetField("N", int64_t{i});
      table.SetField("NOTE", "record " + std::to_string(i));
      table.Post();
    }
  }

  // Leaves the table past its end, so a test that needs a current record must move again. std::get
  // accepts an integer alone: a blank N would throw here instead of passing as 0.
  std::vector<int64_t> WalkNumbers(DbfTable& table) {
    std::vector<int64_t> numbers;
    for (table.First(); !table.Eof(); table.Next()) {
      numbers.push_back(std::get<int64_t>(table.GetField("N")));
    }
    return numbers;
  }

  TempDir dir_;
  // A member, so the date is in force before a test body creates its first table. Tests that need
  // another day call Set on it.
  FixedToday today_{kMarch5};
};

TEST_F(DbfTableTest, NewLogTableHasTheExactBytes) {
  const std::string bytes = ReadFile(NewLogTable());
  ASSERT_EQ(bytes.size(), 450u);
  EXPECT_EQ(bytes, ExpectedLogHeader(0) + '\x1A');
  // The VALUE descriptor: name, six zeros, "C", four zeros, 25, 0, fourteen zeros.
  EXPECT_EQ(bytes.substr(32 * 7, 32), std::string("VALUE") + std::string(6, '\0') + "C" +
                                          std::string(4, '\0') + "\x19" + std::string(15, '\0'));
}

// Numbers are stored right-aligned and texts left-aligned, both filled with blanks. CHAN and the
// other fields not set stay blank, not zero.
TEST_F(DbfTableTest, AppendedRecordHasTheExactBytes) {
  const std::string path = NewLogTable();
  {
    DbfTable table;
    table.Open(path, OpenMode::kExclusive);
    table.Append();
    table.SetField("N", int64_t{1});
    table.SetField("NDEV", int64_t{12345});
    table.SetField("MODE", int64_t{-42});
    table.SetField("UNIT", std::string("pH"));
    table.SetField("ION", std::string("Ион"));
    // Five characters too long for T: the expected record holds 25 of them, with no error.
    table.SetField("T", std::string(30, 't'));
    table.SetField("DEV_TIME", std::string("14:07:09"));
    table.SetField("NOTE", std::string(kNote));
    table.Post();
    // On disk before Close: count, record and end marker.
    const std::string before_close = ReadFile(path);
    // 450 + 408: the old end marker is overwritten by the record and a new one follows at offset
    // 857.
    ASSERT_EQ(before_close.size(), 858u);
    EXPECT_EQ(before_close[4], 1);
    EXPECT_EQ(before_close[857], '\x1A');
    table.Close();
  }
  const std::string expected_record = std::string(" ") + "    1" + "12345" + "  -42" + "     " +
                                      Pad("pH", 25) + Pad("Ион", 25) + Pad("", 25) +
                                      std::string(25, 't') + "14:07:09" + Pad("", 8) + Pad("", 8) +
                                      Pad("", 8) + Pad(kNote, 255);
  // Checks the expectation itself, so a slip in the paddings above is not taken for a fault of the
  // table.
  ASSERT_EQ(expected_record.size(), 408u);
  EXPECT_EQ(ReadFile(path), ExpectedLogHeader(1) + expected_record + '\x1A');
}

TEST_F(DbfTableTest, ReadsValuesBackAsTheirKinds) {
  const std::string path = NewLogTable();
  DbfTable table;
  table.Open(path, OpenMode::kExclusive);
  table.Append();
  // Written as "n" and read below as "N": field names are matched without regard to case.
  table.SetField("n", int64_t{7});
  table.SetField("UNIT", std::string("pH"));
  // Blanks alone cannot be told from an unset field once stored, so this reads back as no value.
  table.SetField("VALUE", std::string("   "));
  table.Post();
  table.Close();
  table.Open(path, OpenMode::kExclusive);
  EXPECT_EQ(table.RecNo(), 1);
  EXPECT_EQ(table.GetField("N"), FieldValue(int64_t{7}));
  EXPECT_EQ(table.GetField("NDEV"), FieldValue());
  EXPECT_EQ(table.GetField("UNIT"), FieldValue(std::string("pH")));
  EXPECT_EQ(table.GetField("VALUE"), FieldValue());
  EXPECT_EQ(table.GetFieldText("N"), "7");
  EXPECT_EQ(table.GetFieldText("NDEV"), "");
  EXPECT_THAT(table.ReadRecordTexts(1),
              ElementsAre("7", "", "", "", "pH", "", "", "", "", "", "", "", ""));
  EXPECT_THAT([&] { table.GetField("NOPE"); },
              ::testing::ThrowsMessage<Error>(::testing::HasSubstr("\"NOPE\"")));
  // A few fields in the asked order, into a buffer that is reused.
  std::vector<FieldValue> chosen(7);
  // Deliberately not the table's order, to show that results follow the list of indexes.
  const int unit_then_n[] = {table.FieldIndex("UNIT"), table.FieldIndex("N")};
  // The buffer comes in with 7 entries and must leave with 2; leftovers from an earlier, longer
  // request would fail the comparison.
  table.ReadFields(1, unit_then_n, chosen);
  EXPECT_EQ(chosen, (std::vector<FieldValue>{std::string("pH"), int64_t{7}}));
  EXPECT_THAT([&] { table.ReadFields(2, unit_then_n, chosen); },
              ::testing::ThrowsMessage<Error>(::testing::HasSubstr("out of range")));
  // Indexes run from 0 to 12 for the thirteen fields, so 13 is the first one outside.
  const int beyond[] = {13};
  EXPECT_THAT([&] { table.ReadFields(1, beyond, chosen); },
              ::testing::ThrowsMessage<Error>(::testing::HasSubstr("Field not found: #13")));
  // The same fields as their stored bytes: what ReadFields decoded.
  std::vector<std::string_view> bytes;
  table.ReadFieldBytes(1, unit_then_n, bytes);
  ASSERT_EQ(bytes.size(), 2u);
  // The raw bytes keep the field's full width of 25; StoredText then removes the padding.
  EXPECT_EQ(bytes[0].size(), table.fields()[static_cast<size_t>(unit_then_n[0])].length);
  EXPECT_EQ(StoredText(bytes[0]), "pH");
  EXPECT_EQ(DecodeField(table.fields()[static_cast<size_t>(unit_then_n[1])], bytes[1]),
            FieldValue(int64_t{7}));
  EXPECT_THAT([&] { table.ReadFieldBytes(2, unit_then_n, bytes); },
              ::testing::ThrowsMessage<Error>(::testing::HasSubstr("out of range")));
  EXPECT_THAT([&] { table.ReadFieldBytes(1, beyond, bytes); },
              ::testing::ThrowsMessage<Error>(::testing::HasSubstr("Field not found: #13")));
  // Edit comes first so that the unknown name, and not a missing edit state, is what SetField
  // complains of.
  table.Edit();
  EXPECT_THAT([&] { table.SetField("MISSING", int64_t{1}); },
              ::testing::ThrowsMessage<Error>(::testing::HasSubstr("\"MISSING\"")));
}

// A deletion sets the record's flag and keeps its place, so record numbers and RecordCount do not
// change. Walking passes over flagged records, but they can still be asked about by number.
TEST_F(DbfTableTest, NavigationSkipsDeletedRecordsAndDeleteChangesOneByte) {
  const std::string path = NewLogTable();
  DbfTable table;
  table.Open(path, OpenMode::kExclusive);
  AppendNumbered(table, 5);
  const std::string before = ReadFile(path);

  table.GoTo(3);
  table.Delete();
  EXPECT_EQ(table.RecNo(), 4);  // moved on to the next active record
  std::string expected = before;
  // The flag is the record's first byte; for record 3 it lies at 449 + 2 * 408 = 1265.
  expected[449 + 2 * 408] = '*';
  EXPECT_EQ(ReadFile(path), expected);
  EXPECT_EQ(table.RecordCount(), 5);

  table.GoTo(1);
  table.Delete();
  table.GoTo(5);
  // Nothing active follows record 5, so the table reports its end and settles on the last active
  // record before it, 4.
  table.Delete();
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(table.RecNo(), 4);
  EXPECT_THAT(WalkNumbers(table), ElementsAre(2, 4));
  EXPECT_THAT(table.ActiveRecordNumbers(), ElementsAre(2, 4));
  EXPECT_TRUE(table.IsDeleted(5));
  // Also lands on record 4, but without the end state that the deletion left with the same number.
  table.Last();
  EXPECT_EQ(table.RecNo(), 4);
  EXPECT_FALSE(table.Eof());

  table.GoTo(2);
  table.Delete();
  // No GoTo between the two: the first Delete moves from 2 to 4, as 3 is already deleted, and this
  // one removes 4, the last active record.
  table.Delete();
  EXPECT_TRUE(table.Eof());
  // Zero stands for no current record, since record numbers start at 1.
  EXPECT_EQ(table.RecNo(), 0);
  EXPECT_EQ(table.GetField("N"), FieldValue());  // no current record: no value
  EXPECT_EQ(ReadFile(path).size(), before.size());
}

TEST_F(DbfTableTest, EditRewritesTheRecordInPlace) {
  const std::string path = NewLogTable();
  DbfTable table;
  table.Open(path, OpenMode::kExclusive);
  AppendNumbered(table, 3);
  table.GoTo(2);
  table.Edit();
  table.SetField("NOTE", std::string("changed"));
  table.Post();
  EXPECT_EQ(table.GetFieldText("NOTE"), "changed");
  EXPECT_EQ(table.GetFieldText("N"), "2");
  EXPECT_EQ(ReadFile(path).size(), 450u + 3 * 408);
  // NOTE is the last field and starts at 408 - 255 = 153 within the record. Record 2 starts at 449
  // + 408 = 857, so the text lies at 1010.
  EXPECT_EQ(ReadFile(path).substr(449 + 408 + 153, 7), "changed");
  table.GoTo(3);
  table.Edit();
  table.SetField("NOTE", std::string("dropped"));
  // Drops the edited buffer; the value read next must be the stored one.
  table.Cancel();
  EXPECT_EQ(table.GetFieldText("NOTE"), "record 3");
}

// A number too wide for its field must not cost the rest of the record: Post succeeds, the field
// is filled with stars, and the stars read back as 0.
TEST_F(DbfTableTest, RunningNumberBeyondFiveDigitsIsStoredAsOverflow) {
  const std::string path = NewLogTable();
  DbfTable table;
  table.Open(path, OpenMode::kExclusive);
  table.Append();
  table.SetField("N", int64_t{100000});
  table.SetField("VALUE", std::string("7.00"));
  ASSERT_NO_THROW(table.Post());
  EXPECT_EQ(table.RecordCount(), 1);
  // Offset 450 is the first record's N: 449 header bytes plus the flag.
  EXPECT_EQ(ReadFile(path).substr(450, 5), "*****");
  EXPECT_EQ(table.GetField("N"), FieldValue(int64_t{0}));
  EXPECT_EQ(table.GetFieldText("VALUE"), "7.00");  // the reading itself is kept
}

TEST_F(DbfTableTest, OpenTakesTheCountFromTheFileSizeAndDatesTheHeader) {
  const std::string path = NewLogTable();
  {
    DbfTable table;
    table.Open(path, OpenMode::kExclusive);
    AppendNumbered(table, 9);
  }
  std::string bytes = ReadFile(path);
  // Too low on purpose, so that trusting the header would lose two records.
  bytes[4] = 7;
  bytes.pop_back();                // no end marker
  bytes += std::string(100, 'x');  // and a last record cut short
  WriteFile(path, bytes);

  today_.Set({2024, 12, 31});
  DbfTable table;
  table.Open(path, OpenMode::kExclusive);
  // 9 * 408 + 100 bytes follow the header; divided by 408 that is 9 whole records, and the 100
  // left over do not count.
  EXPECT_EQ(table.RecordCount(), 9);
  table.Close();
  const std::string after = ReadFile(path);
  // 0x7c is 124, for 2024, then month 12 and day 31, then the count 9 in four bytes. The explicit
  // length 8 is needed because the literal contains NUL bytes, which would end it early.
  EXPECT_EQ(after.substr(0, 8), std::string("\x03\x7c\x0c\x1f\x09\x00\x00\x00", 8));
  // The marker takes the place of the first stray byte, directly after record 9.
  EXPECT_EQ(after[449 + 9 * 408], '\x1A');

  today_.Set({2025, 1, 2});
  // No record is touched this time: opening for writing and closing are enough to renew the date.
  table.Open(path, OpenMode::kExclusive);
  table.Close();
  EXPECT_EQ(ReadFile(path).substr(1, 3), "\x7d\x01\x02");
}

TEST_F(DbfTableTest, LevelAndLanguageByteFollowTheFileOpened) {
  const std::string path = NewLogTable();
  std::string bytes = ReadFile(path);
  // The table has no memo field, so the bit 0x80 is cleared on opening, in the object and in the
  // file.
  bytes[0] = static_cast<char>(0x83);
  WriteFile(path, bytes);
  DbfTable table;
  table.Open(path, OpenMode::kExclusive);
  EXPECT_EQ(table.level(), 3);
  EXPECT_EQ(table.version_byte(), 0x03);
  table.Close();
  EXPECT_EQ(ReadFile(path)[0], 0x03);

  bytes[0] = 0x03;
  bytes[29] = 0x57;
  WriteFile(path, bytes);
  table.Open(path, OpenMode::kExclusive);
  EXPECT_EQ(table.level(), 4);
  EXPECT_EQ(table.language_byte(), 0x57);
  // Both values are taken while the table is open, then handed to Create, so that the next table
  // continues in the same level and language.
  const int level = table.level();
  const uint8_t language = table.language_byte();
  table.Close();

  const std::string next = dir_.File("next.dbf");
  DbfTable::Create(next, level, language, LogSchema());
  EXPECT_EQ(ReadFile(next), ExpectedLogHeader(0, 0x57) + '\x1A');
  // At level 3 the language byte passed in is not stored: byte 29 becomes 0. The call also
  // replaces the file just made, which is allowed because no table has it open.
  DbfTable::Create(next, 3, 0x57, LogSchema());
  EXPECT_EQ(ReadFile(next)[29], 0);
}

TEST_F(DbfTableTest, CopyHoldsTheActiveRecordsWithTheirBytes) {
  const std::string path = NewLogTable();
  std::string bytes = ReadFile(path);
  bytes[29] = 0x57;  // a level-4 source; the copy is level 3 all the same
  WriteFile(path, bytes);
  DbfTable source;
  source.Open(path, OpenMode::kExclusive);
  AppendNumbered(source, 4);
  source.GoTo(2);
  source.Delete();

  const std::string target = dir_.File("copy.dbf");
  DbfTable::Copy(source, target);
  // Copy walks the source itself and leaves it at its end, so a caller loses its current record.
  EXPECT_TRUE(source.Eof());

  const std::string source_bytes = ReadFile(path);
  const std::string copy_bytes = ReadFile(target);
  ASSERT_EQ(copy_bytes.size(), 450u + 3 * 408);
  EXPECT_EQ(copy_bytes.substr(0, 4), source_bytes.substr(0, 4));
  EXPECT_EQ(copy_bytes[4], 3);
  EXPECT_EQ(copy_bytes[29], 0);
  // The compared stretch runs from offset 8 to the last descriptor. Index 21 in it is offset 29,
  // the language byte, which is 0x57 in the source and 0 in the copy.
  EXPECT_EQ(copy_bytes.substr(8, 440), source_bytes.substr(8, 440).replace(21, 1, 1, '\0'));
  const int kept[] = {1, 3, 4};
  for (int i = 0; i < 3; ++i) {
    // Kept records close up without gaps: source record 3, at offset 1265, becomes the copy's
    // second, at 857.
    EXPECT_EQ(copy_bytes.substr(449 + i * 408, 408),
              source_bytes.substr(449 + (kept[i] - 1) * 408, 408));
  }
  EXPECT_EQ(copy_bytes.back(), '\x1A');

  DbfTable copy;
  copy.Open(target, OpenMode::kReadOnly);
  EXPECT_THAT(WalkNumbers(copy), ElementsAre(1, 3, 4));
}

// The copy is not a plain transfer of bytes here: values that are damaged come out in the form
// they were read as, while the descriptors stay as they were.
TEST_F(DbfTableTest, CopyKeepsForeignDescriptors) {
  // A table from elsewhere with date, logical and float fields.
  const std::string path = dir_.File("foreign.dbf");
  std::string bytes(32, '\0');
  bytes[0] = 0x03;
  bytes[8] = static_cast<char>(32 + 3 * 32 + 1);
  // One flag byte and the three field widths make 18, the length of each record string below. The
  // count in the header stays 0, since opening takes it from the file size.
  bytes[10] = 1 + 8 + 1 + 8;
  const struct {
    const char* name;
    char type;
    int length;
    int decimals;
  } fields[] = {{"WHEN", 'D', 8, 0}, {"OK", 'L', 1, 0}, {"AMOUNT", 'F', 8, 3}};
  for (const auto& field : fields) {
    std::string descriptor(32, '\0');
    descriptor.replace(0, std::string(field.name).size(), field.name);
    descriptor[11] = field.type;
    descriptor[16] = static_cast<char>(field.length);
    descriptor[17] = static_cast<char>(field.decimals);
    bytes += descriptor;
  }
  bytes += "\x0D";
  bytes += " 20090305T   1.250";
  bytes += "*19991231F  -2.000";
  bytes += " 20240101?        ";
  bytes += std::string(" 2009\0\0\0\0T   1.250", 18);  // cut at the NUL byte
  bytes += " 20090306Fxyz     ";                       // no number: the value read, 0
  bytes += "\x1A";
  WriteFile(path, bytes);

  DbfTable source;
  source.Open(path, OpenMode::kExclusive);
  EXPECT_EQ(source.GetField("WHEN"), FieldValue(std::string("20090305")));
  EXPECT_EQ(source.GetField("OK"), FieldValue(std::string("T")));
  EXPECT_EQ(source.GetField("AMOUNT"), FieldValue(1.25));
  // The text keeps the three decimals of the descriptor, although the value itself is 1.25.
  EXPECT_EQ(source.GetFieldText("AMOUNT"), "1.250");
  const std::string target = dir_.File("copy.dbf");
  DbfTable::Copy(source, target);
  const std::string copy = ReadFile(target);
  EXPECT_EQ(copy.substr(32, 96), bytes.substr(32, 96));
  // Data starts at 129 = 32 + 96 + 1. The deleted 1999 record is missing, the blank amount stays
  // blank, the date cut at its NUL is filled with blanks, and "xyz" becomes 0 written with three
  // decimals in eight places.
  EXPECT_EQ(copy.substr(129),
            " 20090305T   1.250 20240101?         2009    T   1.250 20090306F   0.000\x1A");
}

TEST_F(DbfTableTest, ReadOnlyOpenWritesNothing) {
  const std::string path = NewLogTable();
  {
    DbfTable table;
    table.Open(path, OpenMode::kExclusive);
    AppendNumbered(table, 2);
  }
  std::string bytes = ReadFile(path);
  bytes[4] = 1;  // a stale count that a writing open would mend
  WriteFile(path, bytes);
  // A different day, so that a header dated by mistake would differ from the saved bytes.
  today_.Set({2030, 6, 1});
  DbfTable table;
  table.Open(path, OpenMode::kReadOnly);
  // The count is still corrected from the file size, but in memory alone: the file goes on saying
  // 1.
  EXPECT_EQ(table.RecordCount(), 2);
  EXPECT_THAT(WalkNumbers(table), ElementsAre(1, 2));
  EXPECT_THROW(table.Append(), Error);
  EXPECT_THROW(table.Delete(), Error);
  table.Close();
  EXPECT_EQ(ReadFile(path), bytes);
}

TEST_F(DbfTableTest, CreateRefusesATableThatIsOpenHere) {
  const std::string path = NewLogTable();
  // A hard link is a second name for the same file, so comparing paths, even tidied ones, would
  // not recognise it.
  std::filesystem::create_hard_link(path, dir_.File("alias.dbf"));
  DbfTable table;
  table.Open(path, OpenMode::kReadOnly);  // even a read-only open is protected
  const std::string bytes = ReadFile(path);
  for (const std::string& spelling :
       {path, dir_.path() + "/./DATA 1.DBF", dir_.File("alias.dbf")}) {
    SCOPED_TRACE(spelling);
    EXPECT_THAT([&] { DbfTable::Create(spelling, 3, 0, LogSchema()); },
                ::testing::ThrowsMessage<Error>("Unable to open file \"" + spelling + "\""));
    // Copying a table onto itself would empty the source before it was read.
    EXPECT_THAT([&] { DbfTable::Copy(table, spelling); },
                ::testing::ThrowsMessage<Error>("Unable to open file \"" + spelling + "\""));
  }
  EXPECT_EQ(ReadFile(path), bytes);
  table.Close();
  // Shows that the refusal ends with Close and is not tied to the path.
  EXPECT_NO_THROW(DbfTable::Create(path, 3, 0, LogSchema()));
}

TEST_F(DbfTableTest, FileErrorsCarryTheirMessages) {
  DbfTable table;
  const std::string missing = dir_.File("missing.dbf");
  EXPECT_THAT([&] { table.Open(missing, OpenMode::kExclusive); },
              ::testing::ThrowsMessage<Error>("Open: file not found: \"" + missing + "\"."));
  const std::string no_folder = dir_.File("no/such/folder.dbf");
  EXPECT_THAT([&] { DbfTable::Create(no_folder, 3, 0, LogSchema()); },
              ::testing::ThrowsMessage<Error>("Unable to open file \"" + no_folder + "\""));
  // A folder exists but cannot be opened as a table, so it gets the general message and not the
  // one for a missing file.
  EXPECT_THAT([&] { table.Open(dir_.path(), OpenMode::kReadOnly); },
              ::testing::ThrowsMessage<Error>("Unable to open file \"" + dir_.path() + "\""));
  EXPECT_THAT(
      [&] { DbfTable::Create(dir_.File("none.dbf"), 3, 0, {}); },
      ::testing::ThrowsMessage<Error>("Invalid field count: 0 (must be between 1 and 4095)."));
  // The failed opens must leave the object closed and usable: the same one opens a good table
  // next.
  EXPECT_FALSE(table.IsOpen());

  // A second exclusive open in the same process is refused like one from another process.
  const std::string path = NewLogTable();
  table.Open(path, OpenMode::kExclusive);
  // Needs an object of its own, since the first must keep its hold on the file during the attempt.
  DbfTable second;
  EXPECT_THAT([&] { second.Open(path, OpenMode::kExclusive); },
              ::testing::ThrowsMessage<Error>("Unable to open file \"" + path + "\""));
  EXPECT_FALSE(second.IsOpen());
}

}  // namespace
}  // namespace ionlog

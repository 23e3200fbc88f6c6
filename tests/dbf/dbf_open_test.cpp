// Opening damaged and foreign files: every check of the header against itself and the file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "dbf/dbf_table.h"
#include "dbf/dbf_test_util.h"
#include "platform/error.h"

namespace ionlog {
namespace {

using testing::FixedToday;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A good table of two fields (N numeric 5, UNIT text 3) and two records: 32 + 2 * 32 + 1 = 97
// header bytes, records of 9 bytes.
std::string GoodTable() {
  // The literal 97 and 9 depend on the layout below: N's descriptor starts at offset 32, UNIT's at
  // 64, the terminator sits at 96 and the records at 97 and 106. With the end marker the file has
  // 116 bytes. The tests patch it by these offsets, so a changed field moves them all.
  std::string bytes(32, '\0');
  bytes[0] = 0x03;
  bytes[4] = 2;
  bytes[8] = 97;
  bytes[10] = 9;
  std::string n(32, '\0'), unit(32, '\0');
  n.replace(0, 1, "N");
  n[11] = 'N';
  n[16] = 5;
  unit.replace(0, 4, "UNIT");
  unit[11] = 'C';
  unit[16] = 3;
  return bytes + n + unit + "\x0D" + "     1pH " + "     2mV " + "\x1A";
}

// Stores the low byte first, as the header's lengths are laid out: 500 becomes F4 01. The range is
// not checked, and bits above the sixteenth are dropped.
void PutU16(std::string& bytes, size_t offset, int value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

class DbfOpenTest : public ::testing::Test {
 protected:
  TempDir dir_;
  FixedToday today_{{2009, 3, 5}};
};

// Each case breaks one rule in a fresh copy of the good table, so the message can be traced to
// that rule alone.
TEST_F(DbfOpenTest, DamagedFilesFailWithTheirMessageAndStayUntouched) {
  const std::string kInvalid = "Invalid DBF file.";
  const std::string kNoFields = "Invalid field count: 0 (must be between 1 and 4095).";
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    std::string message;
  };
  // Offsets from 64 on lie in UNIT's descriptor: 64 + 11 is its type, 64 + 16 its length. Header
  // length 70 ends inside that descriptor, and record length 8 is one short of flag 1 + 5 + 3. A
  // terminator at offset 32 leaves no field, which has its own message.
  const Case cases[] = {
      {"empty file", [](std::string& b) { b.clear(); }, kInvalid},
      {"shorter than a header", [](std::string& b) { b.resize(31); }, kInvalid},
      {"first byte 0", [](std::string& b) { b[0] = 0; }, kInvalid},
      {"unknown version byte", [](std::string& b) { b[0] = 0x06; }, kInvalid},
      {"dBase 7 layout", [](std::string& b) { b[0] = 0x04; }, kInvalid},
      {"header length 0", [](std::string& b) { PutU16(b, 8, 0); }, kInvalid},
      {"header length too small for the terminator", [](std::string& b) { PutU16(b, 8, 32); },
       kInvalid},
      {"header length cuts the descriptors", [](std::string& b) { PutU16(b, 8, 70); }, kInvalid},
      {"header length beyond the file", [](std::string& b) { PutU16(b, 8, 500); }, kInvalid},
      {"header length 65535", [](std::string& b) { PutU16(b, 8, 0xFFFF); }, kInvalid},
      {"record length 0", [](std::string& b) { PutU16(b, 10, 0); }, kInvalid},
      {"record length below the fields", [](std::string& b) { PutU16(b, 10, 8); }, kInvalid},
      {"field length 0", [](std::string& b) { b[64 + 16] = 0; }, kInvalid},
      {"empty field name", [](std::string& b) { b[32] = 0; }, kInvalid},
      {"unknown type letter", [](std::string& b) { b[64 + 11] = 'X'; }, kInvalid},
      {"binary type letter", [](std::string& b) { b[64 + 11] = 'B'; }, kInvalid},
      {"no terminator", [](std::string& b) { b[96] = 'A'; }, kInvalid},
      {"terminator first", [](std::string& b) { b[32] = 0x0D; }, kNoFields},
      {"header of no descriptor",
       [](std::string& b) {
         // Here the length agrees with the early terminator: 32 + 1 = 33 bytes, a consistent
         // header that still describes no field.
         PutU16(b, 8, 33);
         b[32] = 0x0D;
       },
       kNoFields},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = GoodTable();
    c.damage(bytes);
    const std::string path = dir_.File("damaged.dbf");
    WriteFile(path, bytes);
    // Both modes must refuse alike. The second pass opens the file the first one left, and the
    // comparison after the loop covers both.
    for (OpenMode mode : {OpenMode::kExclusive, OpenMode::kReadOnly}) {
      DbfTable table;
      EXPECT_THAT([&] { table.Open(path, mode); }, ::testing::ThrowsMessage<Error>(c.message));
      EXPECT_FALSE(table.IsOpen());
    }
    EXPECT_EQ(ReadFile(path), bytes);
  }
}

// The expected count follows from the file size, not from the header: whole records between byte
// 97 and the end. The good file gives (116 - 97) / 9 = 2, the end marker being too short for a
// third; cut by 4 bytes it gives 15 / 9 = 1.
TEST_F(DbfOpenTest, OddButReadableFilesOpen) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
    int64_t count;
    std::vector<std::string> units;
  };
  const Case cases[] = {
      {"good", [](std::string&) {}, 2, {"pH", "mV"}},
      {"huge count in the header",
       [](std::string& b) { b.replace(4, 4, "\xFF\xFF\xFF\xFF"); },
       2,
       {"pH", "mV"}},
      {"no end marker", [](std::string& b) { b.pop_back(); }, 2, {"pH", "mV"}},
      {"last record cut short", [](std::string& b) { b.resize(b.size() - 4); }, 1, {"pH"}},
      {"no records at all", [](std::string& b) { b.resize(97); }, 0, {}},
      {"padding after the fields",
       [](std::string& b) {
         // The length is patched before the first 97 bytes are taken over, so the rebuilt file
         // keeps it. Each record gets one byte beyond its fields, 10 instead of 9, and stepping by
         // the sum of the fields would misread the second record.
         PutU16(b, 10, 10);
         b = b.substr(0, 97) + "     1pH  " + "     2mV  " + "\x1A";
       },
       2,
       {"pH", "mV"}},
      {"lower-case type and name",
       [](std::string& b) {
         // The name becomes "uNIT", yet the loop below still finds it as "UNIT": lookup ignores
         // case.
         b[64] = 'u';
         b[64 + 11] = 'C';
       },
       2,
       {"pH", "mV"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = GoodTable();
    c.change(bytes);
    const std::string path = dir_.File("odd.dbf");
    WriteFile(path, bytes);
    DbfTable table;
    // Exclusive, because the checks after Close expect the header and end marker to have been
    // mended on disk.
    table.Open(path, OpenMode::kExclusive);
    EXPECT_EQ(table.RecordCount(), c.count);
    std::vector<std::string> units;
    for (table.First(); !table.Eof(); table.Next()) units.push_back(table.GetFieldText("UNIT"));
    EXPECT_EQ(units, c.units);
    table.Close();
    const std::string after = ReadFile(path);
    // The low byte of the count is enough here, as no case has more than 2 records.
    EXPECT_EQ(static_cast<uint8_t>(after[4]), c.count);
    // Taken from the file because the padding case has records of 10 bytes.
    const int record_length = static_cast<uint8_t>(after[10]);
    // The marker must follow the last whole record. In the cut case that is 97 + 9 = 106, where
    // the partial record began.
    EXPECT_EQ(after[97 + c.count * record_length], '\x1A');
  }
}

TEST_F(DbfOpenTest, VersionByteFamilies) {
  struct Case {
    uint8_t version;
    uint8_t language;
    int level;
    uint8_t version_after;
  };
  // None of these tables has a memo field, so 0x83 and 0x8B lose the bit 0x80 and become 0x03 and
  // 0x0B, while 0xF5 and 0xFB keep theirs. Language byte 0x57 lifts 0x03 to level 4, but a
  // language byte on 0x30 leaves level 3.
  const Case cases[] = {
      {0x03, 0, 3, 0x03},    {0x83, 0, 3, 0x03}, {0x8B, 0, 3, 0x0B}, {0x03, 0x57, 4, 0x03},
      {0x30, 0x03, 3, 0x30}, {0xF5, 0, 3, 0xF5}, {0x02, 0, 3, 0x02}, {0xFB, 0, 3, 0xFB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.version));
    std::string bytes = GoodTable();
    bytes[0] = static_cast<char>(c.version);
    bytes[29] = static_cast<char>(c.language);
    const std::string path = dir_.File("family.dbf");
    WriteFile(path, bytes);
    DbfTable table;
    table.Open(path, OpenMode::kExclusive);
    EXPECT_EQ(table.level(), c.level);
    EXPECT_EQ(table.version_byte(), c.version_after);
    table.Close();
    // The cast matters where char is signed: 0xF5 would otherwise compare as a negative number.
    EXPECT_EQ(static_cast<uint8_t>(ReadFile(path)[0]), c.version_after);
  }
}

// The reverse of the family test: a field of type M turns 0x03 into 0x83, that is 0x03 with 0x80
// added. The field keeps its width of 3, and its bytes "pH " read as text without the padding.
TEST_F(DbfOpenTest, MemoFieldSetsTheMemoBitAndReadsAsText) {
  std::string bytes = GoodTable();
  bytes[64 + 11] = 'M';
  const std::string path = dir_.File("memo.dbf");
  WriteFile(path, bytes);
  DbfTable table;
  table.Open(path, OpenMode::kExclusive);
  EXPECT_EQ(table.version_byte(), 0x83);
  EXPECT_EQ(table.GetFieldText("UNIT"), "pH");
}

}  // namespace
}  // namespace ionlog

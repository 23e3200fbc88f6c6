#include "dbf/dbf_read_ahead.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dbf/dbf_test_util.h"
#include "platform/error.h"

namespace ionlog {
namespace {

using testing::TempDir;

class DbfReadAheadTest : public ::testing::Test {
 protected:
  // More records than the walk's blocks hold together, so that their room is used again.
  std::string NumberedTable(int count) {
    return testing::NumberedTable(dir_.File("DATA 1.DBF"), count);
  }

  TempDir dir_;
};

TEST_F(DbfReadAheadTest, GivesEveryStoredRecordInOrder) {
  DbfTable table;
  table.Open(NumberedTable(5000), OpenMode::kReadOnly);
  std::vector<std::string> walked;
  std::vector<int64_t> recnos;
  {
    DbfReadAhead walk(table);
    std::string_view record;
    while (walk.Next(record)) {
      walked.emplace_back(record);
      recnos.push_back(walk.recno());
    }
    EXPECT_FALSE(walk.Next(record));  // and stays at the end
  }
  ASSERT_EQ(walked.size(), 5000u);
  for (int64_t recno = 1; recno <= 5000; ++recno) {
    SCOPED_TRACE(recno);
    ASSERT_EQ(recnos[static_cast<std::size_t>(recno - 1)], recno);
    ASSERT_EQ(walked[static_cast<std::size_t>(recno - 1)], table.StoredRecord(recno));
    ASSERT_EQ(walked[static_cast<std::size_t>(recno - 1)][0] == '*', recno % 7 == 0);
  }
}

TEST_F(DbfReadAheadTest, EmptyTablesAndWalksLeftEarly) {
  DbfTable table;
  table.Open(NumberedTable(0), OpenMode::kReadOnly);
  std::string_view record;
  EXPECT_FALSE(DbfReadAhead(table).Next(record));
  table.Close();
  table.Open(NumberedTable(5000), OpenMode::kReadOnly);
  // A walk left after a few records stops its reading, however far ahead it was.
  for (int taken = 0; taken < 3; ++taken) {
    DbfReadAhead walk(table);
    for (int i = 0; i <= taken; ++i) ASSERT_TRUE(walk.Next(record));
    EXPECT_EQ(walk.recno(), taken + 1);
  }
}

TEST_F(DbfReadAheadTest, AFileCutShortBehindItsBackIsAnError) {
  const std::string path = NumberedTable(5000);
  DbfTable table;
  table.Open(path, OpenMode::kReadOnly);
  const int64_t record_length = table.header().record_length;
  // Another program cuts the file after its 3000th record.
  std::filesystem::resize_file(path, table.header().header_length + 3000 * record_length);
  DbfReadAhead walk(table);
  std::string_view record;
  int64_t walked = 0;
  try {
    while (walk.Next(record)) ++walked;
    FAIL() << "the walk ended after " << walked << " records";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "Invalid DBF file.");
  }
  // Every whole block before the cut was given.
  EXPECT_LE(walked, 3000);
  EXPECT_GT(walked, 3000 - 256 * 1024 / record_length);
}

}  // namespace
}  // namespace ionlog

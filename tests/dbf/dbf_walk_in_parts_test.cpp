#include "dbf/dbf_walk_in_parts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dbf/dbf_test_util.h"
#include "platform/error.h"

namespace ionlog {
namespace {

using testing::TempDir;

// What one part of a walk was given.
struct PartWalked {
  std::vector<int64_t> recnos;
  std::vector<std::string> records;
  std::thread::id thread;
  bool one_thread = true;
};

// Every record once, each part's in order and on one thread, the parts neighbouring runs of
// about equal length, whatever the number of parts (more than records, too).
TEST(DbfWalkInPartsTest, EveryRecordOnceInNeighbouringRuns) {
  TempDir dir;
  DbfTable table;
  // More records than a block holds, so that a part reads several.
  table.Open(testing::NumberedTable(dir.File("DATA.DBF"), 2000), OpenMode::kReadOnly);
  const int64_t length = table.header().record_length;
  for (const std::size_t parts : {1u, 2u, 3u, 5u, 2000u, 5000u}) {
    SCOPED_TRACE(parts);
    std::vector<PartWalked> runs(std::min<std::size_t>(parts, 2000));
    std::mutex mutex;
    WalkRecordsInParts(
        table, parts, [&](std::size_t part, int64_t first, int64_t count, const char* bytes) {
          std::lock_guard lock(mutex);
          ASSERT_LT(part, runs.size());
          PartWalked& run = runs[part];
          if (run.recnos.empty()) run.thread = std::this_thread::get_id();
          run.one_thread &= run.thread == std::this_thread::get_id();
          for (int64_t i = 0; i < count; ++i) {
            run.recnos.push_back(first + i);
            run.records.emplace_back(bytes + i * length, static_cast<std::size_t>(length));
          }
        });
    int64_t next = 1;
    for (const PartWalked& run : runs) {
      EXPECT_TRUE(run.one_thread);
      const auto size = static_cast<int64_t>(run.recnos.size());
      EXPECT_NEAR(static_cast<double>(size), 2000.0 / static_cast<double>(runs.size()), 1.0);
      for (std::size_t i = 0; i < run.recnos.size(); ++i) {
        ASSERT_EQ(run.recnos[i], next);
        ASSERT_EQ(run.records[i], table.StoredRecord(next));
        ++next;
      }
    }
    EXPECT_EQ(next, 2001);
  }
  table.Close();
  // An empty table is no walk.
  table.Open(testing::NumberedTable(dir.File("EMPTY.DBF"), 0), OpenMode::kReadOnly);
  bool called = false;
  WalkRecordsInParts(table, 4, [&](std::size_t, int64_t, int64_t, const char*) { called = true; });
  EXPECT_FALSE(called);
}

// A file cut short behind the table's back, and a walk that gives up, stop every part; the
// first error comes out.
TEST(DbfWalkInPartsTest, AnErrorStopsEveryPartAndComesOut) {
  TempDir dir;
  const std::string path = testing::NumberedTable(dir.File("DATA.DBF"), 5000);
  DbfTable table;
  table.Open(path, OpenMode::kReadOnly);
  std::mutex mutex;
  std::vector<int64_t> given(3);
  const auto count_given = [&](std::size_t part, int64_t, int64_t count, const char*) {
    std::lock_guard lock(mutex);
    given[part] += count;
  };
  EXPECT_THROW(
      WalkRecordsInParts(table, 3,
                         [&](std::size_t part, int64_t first, int64_t count, const char* bytes) {
                           count_given(part, first, count, bytes);
                           if (part == 1) throw std::runtime_error("the walk gave up");
                         }),
      std::runtime_error);
  // Another program cuts the file in the last part's run.
  std::filesystem::resize_file(path,
                               table.header().header_length + 4000 * table.header().record_length);
  given.assign(3, 0);
  try {
    WalkRecordsInParts(table, 3, count_given);
    FAIL() << "the walk of a cut file ended";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "Invalid DBF file.");
  }
  EXPECT_LE(given[2], 4000 - 3333);  // nothing past the cut
}

}  // namespace
}  // namespace ionlog

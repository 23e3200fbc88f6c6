#include "dbf/dbf_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/dbf_code_page.h"
#include "dbf/dbf_test_util.h"
#include "platform/error.h"
#include "platform/progress.h"

namespace ionlog {
namespace {

namespace fs = std::filesystem;
using testing::LogSchema;
using testing::ReadFile;
using testing::WriteFile;

class CopyTableFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source_path_ = dir_.File("DATA 1.DBF");
    DbfTable::Create(source_path_, 3, 0, LogSchema());
    source_.Open(source_path_, OpenMode::kExclusive);
    for (int n = 1; n <= 3; ++n) {
      source_.Append();
      source_.SetField("N", int64_t{n});
      source_.Post();
    }
    source_.GoTo(2);
    source_.Delete();
  }

  size_t FilesInFolder() const {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()));
  }

  testing::TempDir dir_;
  testing::FixedToday today_{DbfDate{2009, 3, 5}};
  std::string source_path_;
  DbfTable source_;
};

TEST_F(CopyTableFileTest, ReplacesTheTargetWithTheActiveRecordsAndLeavesNoTemporaryFile) {
  const std::string target = dir_.File("copy.dbf");
  WriteFile(target, "an older file");
  CopyTableFile(source_, target);
  DbfTable copy;
  copy.Open(target, OpenMode::kReadOnly);
  EXPECT_EQ(copy.ActiveRecordNumbers(), (std::vector<int64_t>{1, 2}));
  copy.GoTo(2);
  EXPECT_EQ(copy.GetField("N"), FieldValue(int64_t{3}));
  EXPECT_EQ(ReadFile(dir_.File("copy.cpg")), "UTF-8");
  EXPECT_EQ(FilesInFolder(), 3u);  // the source, the copy and the copy's code page file
}

TEST(CodePageTest, FileBesideTheTableNamesUtf8) {
  struct Case {
    std::string table;
    std::string code_page;
  };
  const Case cases[] = {
      {"/data/DATA 1.DBF", "/data/DATA 1.CPG"}, {"/data/log.dbf", "/data/log.cpg"},
      {"/data/Log.Dbf", "/data/Log.cpg"},       {"/data/v1.2/log", "/data/v1.2/log.cpg"},
      {"relative.dbf", "relative.cpg"},
  };
  for (const Case& c : cases) EXPECT_EQ(CodePagePath(c.table), c.code_page) << c.table;

  testing::TempDir dir;
  ASSERT_TRUE(WriteUtf8CodePageFile(dir.File("DATA 1.DBF")));
  EXPECT_EQ(ReadFile(dir.File("DATA 1.CPG")), "UTF-8");
  EXPECT_FALSE(WriteUtf8CodePageFile(dir.File("no such folder/DATA 1.DBF")));
}

TEST_F(CopyTableFileTest, RefusesATargetHeldOpenAndLeavesItAsItWas) {
  const std::string before = ReadFile(source_path_);
  try {
    CopyTableFile(source_, source_path_);
    FAIL() << "copied over a table held open";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()), "Unable to open file \"" + source_path_ + "\"");
  }
  EXPECT_EQ(ReadFile(source_path_), before);
  EXPECT_EQ(FilesInFolder(), 1u);
  EXPECT_THROW(CopyTableFile(source_, dir_.path() + "/"), Error);
  EXPECT_EQ(FilesInFolder(), 1u);
  // A folder that does not exist: the message names the target the operator chose.
  const std::string missing = dir_.File("no such folder/copy.dbf");
  try {
    CopyTableFile(source_, missing);
    FAIL() << "copied into a folder that does not exist";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()), "Unable to open file \"" + missing + "\"");
  }
}

TEST_F(CopyTableFileTest, ProgressRisesToTheRecordCountAndAStopLeavesTheOlderTarget) {
  // A source of several progress steps, every fifth record deleted.
  source_.set_sync_each_post(false);
  for (int n = 4; n <= 3 * kProgressStepRecords; ++n) {
    source_.Append();
    source_.SetField("N", int64_t{n % 1000});
    source_.Post();
    if (n % 5 == 0) source_.Delete();
  }
  source_.Flush();
  const int64_t total = source_.RecordCount();
  const std::string target = dir_.File("copy.dbf");

  std::vector<int64_t> reports;
  CopyTableFile(source_, target, [&](int64_t done, int64_t of) {
    EXPECT_EQ(of, total);
    reports.push_back(done);
    return true;
  });
  ASSERT_GE(reports.size(), 2u);
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  EXPECT_EQ(reports.back(), total);
  EXPECT_EQ(std::count(reports.begin(), reports.end(), total), 1);

  // A stop at the first report, at a later one and at the total: the older file stays.
  for (const size_t stop_at : {size_t{1}, reports.size() - 1, reports.size()}) {
    SCOPED_TRACE(stop_at);
    WriteFile(target, "an older file");
    const size_t files = FilesInFolder();
    size_t seen = 0;
    EXPECT_THROW(CopyTableFile(source_, target, [&](int64_t, int64_t) { return ++seen < stop_at; }),
                 Cancelled);
    EXPECT_EQ(seen, stop_at);
    EXPECT_EQ(ReadFile(target), "an older file");
    EXPECT_EQ(FilesInFolder(), files);  // no temporary table left beside it
  }
}

}  // namespace
}  // namespace ionlog

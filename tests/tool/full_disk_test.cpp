// A real full disk: a small tmpfs mounted for the test (root only), filled by logging into it or
// before an export or a settings save onto it. Nothing written before the disk filled up may be
// lost, and nothing half-written may be left behind.
#include <errno.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/settings_store.h"
#include "dbf/dbf_table.h"
#include "platform/error.h"
#include "support/files.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace ionlog {
namespace {

using ::testing::HasSubstr;
using testing::RunTool;

constexpr const char* kDiskFull = "Error while writing occurred. (Disk full?)";
// The log schema's header and record lengths.
constexpr std::uintmax_t kHeaderLength = 449;
constexpr std::uintmax_t kRecordLength = 408;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class FullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    std::filesystem::create_directory(disk_);
    if (mount("tmpfs", disk_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0700") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    mounted_ = true;
  }

  void TearDown() override {
    if (mounted_ && umount2(disk_.c_str(), 0) != 0) umount2(disk_.c_str(), MNT_DETACH);
  }

  std::string OnDisk(const std::string& name) const { return disk_ + "/" + name; }

  // Fills what is left of the disk with one file.
  void Fill() {
    const int fd = open(OnDisk("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::vector<char> block(4096, 'x');
    for (std::size_t size = block.size(); size > 0; size /= 2) {
      while (write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
      }
    }
    const int error = errno;
    close(fd);
    ASSERT_EQ(error, ENOSPC);
  }

  TempDir dir_;
  std::string disk_ = dir_.File("disk");
  bool mounted_ = false;
};

// Logging until the disk is full: the table layer's message and status 1, and the table holds
// every reading printed before, numbered without a gap, with nothing after the last one.
TEST_F(FullDiskTest, CollectStopsWithTheTableLayersMessageAndKeepsEveryReading) {
  const std::string table = OnDisk("log.dbf");
  const testing::ProgramRun collect =
      RunTool({"collect", "--port", "SIM", "--virtual-time", "--count", "100000", table});
  EXPECT_EQ(collect.status, 1);
  EXPECT_THAT(collect.err, HasSubstr(kDiskFull));
  const std::vector<std::string> logged = Lines(collect.out);
  ASSERT_GT(logged.size(), 100u);

  const testing::ProgramRun dump = RunTool({"dump", table});
  ASSERT_EQ(dump.status, 0) << dump.err;
  // The title line, then the records as collect printed them when they were logged.
  const std::vector<std::string> dumped = Lines(dump.out);
  ASSERT_EQ(dumped.size(), logged.size() + 1);
  EXPECT_TRUE(std::equal(logged.begin(), logged.end(), dumped.begin() + 1))
      << "the table holds other records than were logged";
  DbfTable reader;
  reader.Open(table, OpenMode::kReadOnly);
  EXPECT_EQ(reader.RecordCount(), static_cast<int64_t>(logged.size()));
  int64_t n = 0;
  for (reader.First(); !reader.Eof(); reader.Next()) {
    EXPECT_EQ(reader.GetFieldText(0), std::to_string(++n));
  }
  EXPECT_EQ(n, static_cast<int64_t>(logged.size()));
  // The file ends right after the last record's end marker.
  EXPECT_EQ(std::filesystem::file_size(table), kHeaderLength + n * kRecordLength + 1);
}

// Logging with the audit trail until the disk is full: the table keeps every reading printed, and
// the trail still verifies, at most naming the last append as one whose record never reached
// the table (the journal is written first, and its last line may fit where the record did not).
TEST_F(FullDiskTest, AuditedCollectKeepsATrailThatVerifies) {
  const std::string table = OnDisk("log.dbf");
  const testing::ProgramRun collect = RunTool(
      {"collect", "--audit", "--port", "SIM", "--virtual-time", "--count", "100000", table});
  EXPECT_EQ(collect.status, 1);
  EXPECT_THAT(collect.err, HasSubstr("Disk full?"));
  const std::vector<std::string> logged = Lines(collect.out);
  ASSERT_GT(logged.size(), 50u);
  DbfTable reader;
  reader.Open(table, OpenMode::kReadOnly);
  EXPECT_EQ(reader.RecordCount(), static_cast<int64_t>(logged.size()));
  reader.Close();

  const testing::ProgramRun verify = RunTool({"audit", "--verify", table});
  const std::vector<std::string> said = Lines(verify.out);
  if (verify.status == 0) {
    ASSERT_EQ(said.size(), 1u) << verify.out;
    EXPECT_THAT(said[0], HasSubstr("the chain is whole and the table is as its journal says"));
  } else {
    EXPECT_EQ(verify.status, 1);
    ASSERT_EQ(said.size(), 2u) << verify.out;
    EXPECT_EQ(said[0], "record " + std::to_string(logged.size() + 1) +
                           ": journaled just before a crash, a power cut or a full disk, but the "
                           "record never reached the table (not tampering)");
  }
}

// An export onto a full disk fails with a message, leaves no file of its own behind and keeps an
// earlier workbook of the same name as it was.
TEST_F(FullDiskTest, ExportLeavesNothingBehindAndKeepsTheOldWorkbook) {
  const std::string source = dir_.File("source.dbf");
  ASSERT_EQ(RunTool({"collect", "--port", "SIM", "--virtual-time", "--count", "50", source}).status,
            0);
  for (const std::string name : {"out.xls", "out.xlsx"}) {
    for (const bool old_target : {false, true}) {
      SCOPED_TRACE(name + (old_target ? " over an older one" : ""));
      if (old_target) {
        std::ofstream(OnDisk(name)) << "the older workbook";
      }
      Fill();
      const testing::ProgramRun run = RunTool({"export", source, OnDisk(name)});
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err, "");
      std::set<std::string> expected{"filler"};
      if (old_target) expected.insert(name);
      EXPECT_EQ(FileNames(disk_), expected);
      if (old_target) {
        EXPECT_EQ(FileBytes(OnDisk(name)), "the older workbook");
      }
      std::filesystem::remove(OnDisk("filler"));
      std::filesystem::remove(OnDisk(name));
    }
  }
}

// A table copied onto a full disk: the table layer's message and status 1, nothing of the copy
// left behind, and an older table of the same name kept whole.
TEST_F(FullDiskTest, CopyLeavesNothingBehindAndKeepsTheOldTable) {
  const std::string source = dir_.File("source.dbf");
  ASSERT_EQ(
      RunTool({"collect", "--port", "SIM", "--virtual-time", "--count", "400", source}).status, 0);
  const std::string target = OnDisk("copy.dbf");
  ASSERT_EQ(RunTool({"collect", "--port", "SIM", "--virtual-time", "--count", "3", target}).status,
            0);
  const std::string old_table = FileBytes(target);
  Fill();
  const testing::ProgramRun run = RunTool({"copy", source, target});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr(kDiskFull));
  EXPECT_EQ(FileNames(disk_), (std::set<std::string>{"copy.cpg", "copy.dbf", "filler"}));
  EXPECT_TRUE(FileBytes(target) == old_table) << "the older table was changed";
}

// Saving the settings onto a full disk: the message says so and the old INI.ini stays.
TEST_F(FullDiskTest, SettingsSaveKeepsTheOldFile) {
  const std::string path = OnDisk("INI.ini");
  const std::string old_text = "[Main]\r\nComPort=COM1\r\nBaudRate=9600\r\n";
  std::ofstream(path, std::ios::binary) << old_text;
  IniPropStorage storage(path);
  storage.Restore();
  storage.SetStoredValue("ComPort", "COM7");
  Fill();
  try {
    storage.Save(WindowGeometry{480, 700, 140, 125});
    ADD_FAILURE() << "saving onto a full disk succeeded";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), HasSubstr("Не удалось записать файл настроек"));
  }
  EXPECT_EQ(FileBytes(path), old_text);
  EXPECT_EQ(FileNames(disk_), (std::set<std::string>{"INI.ini", "filler"}));
}

}  // namespace
}  // namespace ionlog

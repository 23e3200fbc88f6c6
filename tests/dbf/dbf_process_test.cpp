// The table layer seen from a second process: the exclusive lock, and an append that fails
// because the file may grow no further.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dbf/dbf_table.h"
#include "dbf/dbf_test_util.h"
#include "platform/error.h"

namespace ionlog {
namespace {

using testing::FixedToday;
using testing::LogSchema;
using testing::ReadFile;
using testing::TempDir;

// Folds both ways a child can end into one number: its exit code, or 100 plus the signal that
// killed it, so signal 9 gives 109. The children here exit with codes up to 16, so the two ranges
// do not meet.
int WaitForExit(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

void AppendNote(DbfTable& table, int64_t number) {
  table.Append();
  table.SetField("N", number);
  table.SetField("NOTE", std::string("Здесь можно оставить пояснения"));
  table.Post();
}

class DbfProcessTest : public ::testing::Test {
 protected:
  TempDir dir_;
  FixedToday today_{{2009, 3, 5}};
};

// Two pipes set the order: the child reports on ready once it holds the table, then waits on done.
// Without them the parent could try its opens before the lock is taken or after it is gone.
TEST_F(DbfProcessTest, ExclusiveOpenKeepsOtherWritersOutButLetsReadersIn) {
  const std::string path = dir_.File("DATA 1.DBF");
  DbfTable::Create(path, 3, 0, LogSchema());
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other process: holds the table open exclusively until told to stop.
    int code = 0;
    try {
      DbfTable table;
      table.Open(path, OpenMode::kExclusive);
      // Posted but not closed, so the parent's read-only open below has a record to find while the
      // lock is held.
      AppendNote(table, 1);
      char byte = 1;
      if (write(ready[1], &byte, 1) != 1) code = 2;
      if (read(done[0], &byte, 1) != 1) code = 3;
      table.Close();
    } catch (...) {
      code = 1;
    }
    // _exit ends the child without running the destructors of the fixture it got by fork, dir_
    // among them, and without going on into the parent's half of the test.
    _exit(code);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  const std::string bytes = ReadFile(path);
  const std::string refused = "Unable to open file \"" + path + "\"";
  DbfTable table;
  EXPECT_THAT([&] { table.Open(path, OpenMode::kExclusive); },
              ::testing::ThrowsMessage<Error>(refused));
  EXPECT_THAT([&] { table.Open(path, OpenMode::kShared); },
              ::testing::ThrowsMessage<Error>(refused));
  // Create must be refused before it empties the file; the byte comparison below would show a
  // truncation.
  EXPECT_THAT([&] { DbfTable::Create(path, 3, 0, LogSchema()); },
              ::testing::ThrowsMessage<Error>(refused));
  EXPECT_EQ(ReadFile(path), bytes);
  table.Open(path, OpenMode::kReadOnly);
  EXPECT_EQ(table.RecordCount(), 1);
  EXPECT_EQ(table.GetFieldText("N"), "1");
  table.Close();

  ASSERT_EQ(write(done[1], &byte, 1), 1);
  // Waiting for the child's end, not just telling it to stop, makes sure the lock is released
  // before the next exclusive open.
  EXPECT_EQ(WaitForExit(child), 0);
  EXPECT_NO_THROW(table.Open(path, OpenMode::kExclusive));
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

// The size limit and the ignored signal hold for a whole process, so they are set in a child and
// the test runner stays unaffected.
TEST_F(DbfProcessTest, FailedAppendLeavesAValidTable) {
  const std::string path = dir_.File("DATA 1.DBF");
  DbfTable::Create(path, 3, 0, LogSchema());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit codes say which step went wrong.
    try {
      DbfTable table;
      table.Open(path, OpenMode::kExclusive);
      AppendNote(table, 1);
      AppendNote(table, 2);
      // By default this signal kills a process that writes past its limit. Ignored, it lets the
      // write fail with an error, which the table can report.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit {};
      getrlimit(RLIMIT_FSIZE, &limit);
      const rlim_t saved = limit.rlim_cur;
      // The limit is 1366 bytes; a third record would need 450 + 3 * 408 = 1674. The soft limit
      // alone is lowered, so it can be raised again below.
      limit.rlim_cur = 450 + 2 * 408 + 100;  // room for part of a third record only
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
      try {
        AppendNote(table, 3);
        _exit(11);
      } catch (const Error& error) {
        if (std::string(error.what()) != "Error while writing occurred. (Disk full?)") _exit(12);
      }
      // The failed Post must leave the table open, out of editing and back at two records.
      if (!table.IsOpen() || table.RecordCount() != 2 || table.IsEditing()) _exit(13);
      const std::string bytes = ReadFile(path);
      // The partial third record must be gone from the disk too: 1266 bytes, ending in the marker,
      // with a count of 2.
      if (bytes.size() != 450 + 2 * 408 || bytes.back() != '\x1A' || bytes[4] != 2) _exit(14);
      limit.rlim_cur = saved;
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(15);
      AppendNote(table, 3);  // the table goes on working
      table.Close();
    } catch (...) {
      _exit(16);
    }
    _exit(0);
  }
  // An assertion, since the file's contents mean nothing if the child stopped halfway.
  ASSERT_EQ(WaitForExit(child), 0);
  const std::string bytes = ReadFile(path);
  EXPECT_EQ(bytes.size(), 450u + 3 * 408);
  EXPECT_EQ(bytes[4], 3);
  DbfTable table;
  table.Open(path, OpenMode::kReadOnly);
  std::vector<std::string> numbers;
  for (table.First(); !table.Eof(); table.Next()) numbers.push_back(table.GetFieldText("N"));
  EXPECT_THAT(numbers, ::testing::ElementsAre("1", "2", "3"));
}

}  // namespace
}  // namespace ionlog

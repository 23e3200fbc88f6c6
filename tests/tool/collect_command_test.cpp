#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dbf/dbf_table.h"
#include "dbf/dbf_test_util.h"
#include "support/run_tool.h"

namespace ionlog {
namespace {

using testing::LogSchema;
using testing::ReadFile;
using testing::TempDir;

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::istringstream in(line);
  for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
  return cells;
}

class CollectCommandTest : public ::testing::Test {
 protected:
  // Starts the tool with stdout on a pipe (returned in `out_pipe`) and stderr in a file; with
  // `in_pipe`, stdin on a pipe as well, its writing end returned there, and the hook that makes
  // every virtual tick wait for a byte on it; `environment` adds variables to the tool's.
  pid_t Spawn(const std::vector<std::string>& args, int& out_pipe, int* in_pipe = nullptr,
              const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    int fds[2];
    int in_fds[2] = {-1, -1};
    if (pipe(fds) != 0) return -1;
    if (in_pipe != nullptr && pipe(in_fds) != 0) return -1;
    const std::string err_path = dir_.File("stderr");
    const pid_t child = fork();
    if (child == 0) {
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fds[1], STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      close(fds[0]);
      if (in_pipe != nullptr) {
        dup2(in_fds[0], STDIN_FILENO);
        close(in_fds[1]);
        setenv("IONLOG_VIRTUAL_TICK_GATE", "1", 1);
      }
      for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(IONLOG_TOOL_PATH), const_cast<char*>("collect")};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(IONLOG_TOOL_PATH, argv.data());
      _exit(127);
    }
    close(fds[1]);
    out_pipe = fds[0];
    if (in_pipe != nullptr) {
      close(in_fds[0]);
      *in_pipe = in_fds[1];
    }
    return child;
  }

  // The next line from `fd` (without its end), keeping what follows it in `pending`; nothing
  // when the output ends first or stays silent for a minute (a line held back in a buffer).
  static std::optional<std::string> ReadLine(int fd, std::string& pending) {
    for (;;) {
      if (const size_t end = pending.find('\n'); end != std::string::npos) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        return line;
      }
      pollfd ready{fd, POLLIN, 0};
      if (poll(&ready, 1, 60000) != 1) return std::nullopt;
      char buffer[4096];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      pending.append(buffer, static_cast<size_t>(n));
    }
  }

  static std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    return text;
  }

  ToolRun Finish(pid_t child, int out_pipe, std::string out = {}) {
    ToolRun run;
    run.out = out + ReadAll(out_pipe);
    close(out_pipe);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
      run.status = WEXITSTATUS(status);
    }
    run.err = ReadFile(dir_.File("stderr"));
    return run;
  }

  ToolRun Run(const std::vector<std::string>& args,
              const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    int out_pipe = -1;
    const pid_t child = Spawn(args, out_pipe, nullptr, environment);
    return Finish(child, out_pipe);
  }

  static int64_t StoredRecords(const std::string& path) {
    DbfTable table;
    table.Open(path, OpenMode::kReadOnly);
    return table.RecordCount();
  }

  TempDir dir_;
};

TEST_F(CollectCommandTest, VirtualTimeLogsNumberedReadingsAndAppendsOnNextRun) {
  const std::string path = dir_.File("t.dbf");
  const ToolRun first = Run({"--port", "SIM", "--virtual-time", "--count", "20", path});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  std::vector<std::string> lines = Lines(first.out);
  ASSERT_EQ(lines.size(), 20u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::vector<std::string> cells = Cells(lines[i]);
    ASSERT_EQ(cells.size(), 13u) << lines[i];
    EXPECT_EQ(cells[0], std::to_string(i + 1));
    EXPECT_EQ(cells[1], "1234");  // the simulated meter's number
  }
  EXPECT_EQ(StoredRecords(path), 20);

  const ToolRun second = Run({"--port", "SIM", "--virtual-time", "--count", "5", path});
  ASSERT_EQ(second.status, 0) << second.err;
  lines = Lines(second.out);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(Cells(lines.front())[0], "21");
  EXPECT_EQ(Cells(lines.back())[0], "25");
  EXPECT_EQ(StoredRecords(path), 25);
}

// One reading per interval: on virtual time the computer's clock of consecutive records (TIME)
// lies exactly one interval apart, with no tick left out.
TEST_F(CollectCommandTest, VirtualTimeGivesOneReadingPerInterval) {
  for (int interval : {3, 10}) {
    SCOPED_TRACE(interval);
    const std::string path = dir_.File("every" + std::to_string(interval) + ".dbf");
    const ToolRun run = Run({"--port", "SIM", "--virtual-time", "--interval",
                             std::to_string(interval), "--count", "20", path});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 20u);
    std::vector<int> gaps;
    int previous = -1;
    for (const std::string& line : lines) {
      const std::string time = Cells(line).at(10);  // TIME, hh:mm:ss
      ASSERT_EQ(time.size(), 8u) << line;
      const int seconds = std::stoi(time.substr(0, 2)) * 3600 + std::stoi(time.substr(3, 2)) * 60 +
                          std::stoi(time.substr(6, 2));
      if (previous >= 0) gaps.push_back((seconds - previous + 86400) % 86400);
      previous = seconds;
    }
    EXPECT_EQ(gaps, std::vector<int>(19, interval));
  }
}

TEST_F(CollectCommandTest, SignalStopsAndClosesTableCleanly) {
  const std::string path = dir_.File("t.dbf");
  int out_pipe = -1;
  const pid_t child = Spawn({"--port", "SIM", "--virtual-time", path}, out_pipe);
  ASSERT_GT(child, 0);
  std::string out;
  char buffer[4096];
  while (Lines(out).size() < 3) {
    const ssize_t n = read(out_pipe, buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    out.append(buffer, n);
  }
  kill(child, SIGTERM);
  const ToolRun run = Finish(child, out_pipe, out);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.out.back(), '\n');
  EXPECT_EQ(StoredRecords(path), static_cast<int64_t>(Lines(run.out).size()));
}

// Each reading reaches a reader of the pipe as soon as it is logged, as text or as JSON. The
// tool holds every tick until the test has read the reading before it, so a line kept back in
// a buffer would never arrive.
TEST_F(CollectCommandTest, EachReadingReachesThePipeBeforeTheNextTick) {
  signal(SIGPIPE, SIG_IGN);  // a tool that ended early fails the test, not the test program
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "json" : "text");
    const std::string path = dir_.File(json ? "j.dbf" : "t.dbf");
    std::vector<std::string> args = {"--port", "SIM", "--virtual-time", "--count", "5", path};
    if (json) args.insert(args.begin(), "--json");
    int in_pipe = -1;
    int out_pipe = -1;
    const pid_t child = Spawn(args, out_pipe, &in_pipe);
    ASSERT_GT(child, 0);
    std::string pending;
    std::string lines;
    for (int n = 1; n <= 5; ++n) {
      SCOPED_TRACE(n);
      ASSERT_EQ(write(in_pipe, "t", 1), 1);  // lets tick n come
      const std::optional<std::string> line = ReadLine(out_pipe, pending);
      ASSERT_TRUE(line) << "the reading did not arrive before the next tick";
      if (json) {
        EXPECT_TRUE(line->starts_with("{\"n\":" + std::to_string(n) + ",")) << *line;
      } else {
        EXPECT_EQ(Cells(*line).at(0), std::to_string(n));
      }
      EXPECT_EQ(pending, "");
      lines += *line + "\n";
    }
    close(in_pipe);
    const ToolRun run = Finish(child, out_pipe, pending);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(StoredRecords(path), 5);
    if (json) {
      // The lines are those dump --json prints of the table afterwards.
      const testing::ProgramRun dump = testing::RunTool({"dump", "--json", path});
      EXPECT_EQ(dump.out, lines);
    }
  }
}

// A meter that falls silent is told on stderr once, at the tick after three that brought no
// reading, with the computer's time of the last reading (none before the first), and its return
// once; the readings go on as before.
TEST_F(CollectCommandTest, ASilentMeterIsToldOnceAndSoIsItsReturn) {
  const struct {
    std::string spell;  // the measurement requests that get no answer
    int count;
    int last_before;  // the reading before the silence, counted from 1; 0: none; -1: not told
  } cases[] = {
      {"silent:4-8", 5, 3},   // after three readings, five requests unanswered
      {"silent:1-3", 1, 0},   // from the start
      {"silent:2-41", 2, 1},  // forty ticks without a reading, still one line
      {"silent:3-5", 3, 2},   // just three
      {"silent:3-4", 4, -1},  // two ticks without a reading: nothing to tell
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spell);
    const std::string path = dir_.File(c.spell.substr(7) + ".dbf");
    const ToolRun run =
        Run({"--port", "SIM", "--virtual-time", "--count", std::to_string(c.count), path},
            {{"IONLOG_SIM_FAULT", c.spell}, {"IONLOG_VIRTUAL_START", "1700000000"}});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.count));
    EXPECT_EQ(StoredRecords(path), c.count);
    if (c.last_before < 0) {
      EXPECT_EQ(run.err, "");
      continue;
    }
    const std::string since =
        c.last_before > 0 ? " since " + Cells(lines[c.last_before - 1]).at(10) : "";
    EXPECT_EQ(run.err,
              "no reply from the meter on SIM" + since + "\nthe meter on SIM answers again\n");
  }
}

// A port that cannot be opened leaves no empty table behind: the table and the code page file
// made for the run are removed; a table that was there stays as it was.
TEST_F(CollectCommandTest, PortThatCannotBeOpened) {
  const std::string old_table = dir_.File("old.dbf");
  DbfTable::Create(old_table, 3, 0, LogSchema());
  const std::string old_bytes = ReadFile(old_table);
  for (const std::string& table : {dir_.File("t.dbf"), old_table}) {
    SCOPED_TRACE(table);
    const ToolRun run = Run({"--port", dir_.File("no-such-tty"), "--count", "1", table});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error 10.12\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.File("t.dbf")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("t.cpg")));
  EXPECT_EQ(ReadFile(old_table), old_bytes);
}

// A table the system refuses: the table layer's message, then the system's reason.
TEST_F(CollectCommandTest, TableThatCannotBeOpenedSaysWhy) {
  const std::string held = dir_.File("held.dbf");
  DbfTable::Create(held, 3, 0, LogSchema());
  DbfTable holder;  // another program writing the table: it holds the file's lock
  holder.Open(held, OpenMode::kExclusive);
  const std::string no_folder = dir_.File("no-folder/t.dbf");
  const struct {
    std::string table, reason;
  } cases[] = {
      {held, "the file is in use by another program"},
      {no_folder, "no such folder"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Run({"--port", "SIM", "--virtual-time", "--count", "1", c.table});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Unable to open file \"" + c.table + "\"\n" + c.reason + "\n");
    EXPECT_EQ(run.out, "");
  }
}

// A table without the log fields is refused before the meter is asked for a reading.
TEST_F(CollectCommandTest, TableWithoutTheLogFieldsIsRefusedWithItsMessage) {
  const std::string path = dir_.File("other.dbf");
  std::vector<FieldDef> fields = LogSchema();
  fields.pop_back();
  DbfTable::Create(path, 3, 0, fields);
  const ToolRun run = Run({"--port", "SIM", "--virtual-time", "--count", "3", path});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, path + ": Not a log table: the field NOTE is missing.\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(StoredRecords(path), 0);
}

TEST_F(CollectCommandTest, UsageErrors) {
  const std::string path = dir_.File("t.dbf");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--port", "SIM"},
      {"--interval", "2", path},
      {"--interval", "3601", path},
      {"--interval", "3.5", path},
      {"--count", "0", path},
      {"--virtual-time", path},
      {"--port", "ttyS0", "--virtual-time", path},
      {path, "second.dbf"},
      {"--unknown", path},
  };
  for (const auto& args : cases) {
    const ToolRun run = Run(args);
    EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
    // The reason on the first line, the usage on the second.
    EXPECT_EQ(run.err.find("\nusage: ionlog-tool collect"), run.err.find('\n')) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace ionlog

#pragma once

// Runs a program (by default the built ionlog-tool) as a child process and collects its exit
// status and everything it printed, for the tests of the command-line tool.

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace ionlog::testing {

struct ProgramRun {
  int status = -1;  // exit status; -1 when the program could not start or did not exit
  std::string out;
  std::string err;
};

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `argv[0]` is looked up on PATH when it has no slash.
inline ProgramRun RunProgram(const std::vector<std::string>& argv_strings) {
  ProgramRun run;
  std::string folder = (std::filesystem::temp_directory_path() / "ionlog-run-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return run;
  const std::string out_path = folder + "/out", err_path = folder + "/err";

  std::vector<std::string> args = argv_strings;
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawn_error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawn_error == 0) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = ReadWholeFile(out_path);
    run.err = ReadWholeFile(err_path);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return run;
}

inline ProgramRun RunTool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{IONLOG_TOOL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

}  // namespace ionlog::testing

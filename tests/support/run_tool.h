/*
 * Starts a child process with its standard output and standard error each sent to its own file in
 * a fresh TempDir, waits for it to end, then reads both files back into a ProgramRun. Files let
 * the child print any amount without the parent having to drain two pipes while it waits.
 * RunProgram has one body for Windows, which must build a single quoted command line, and one for
 * POSIX, which passes the arguments as an array. RunTool puts the tool's path in front and calls
 * whichever was compiled.
 */
#pragma once

// Runs a program (by default the built ionlog-tool) as a child process and collects its exit
// status and everything it printed, for the tests of the command-line tool.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "support/temp_dir.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. Passing it on gives the child the test's own
// environment.
extern char** environ;
#endif

namespace ionlog::testing {

struct ProgramRun {
  int status = -1;  // exit status; -1 when the program could not start or did not exit
  std::string out;
  std::string err;
};

// Binary mode keeps line ends as the child wrote them. A file that cannot be opened reads as an
// empty string, not as an error.
inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#if defined(_WIN32)

// The first call only measures. With an explicit byte count no terminator is counted, and a count
// of zero is an error to the system, hence the early return.
inline std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// One argument as CommandLineToArgvW reads it back: quoted, with backslashes doubled where a
// quote follows them.
inline std::wstring QuoteArgument(const std::wstring& arg) {
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character decides their meaning. For a\"b the one
    // pending backslash becomes three before the quote; for a\b it stays single.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

// Under Wine the build's POSIX paths are reached through drive Z:, which maps the root.
inline std::string NativeProgramPath(const std::string& path) {
  return path.starts_with("/") ? "Z:" + path : path;
}

inline ProgramRun RunProgram(const std::vector<std::string>& argv_strings) {
  ProgramRun run;
  TempDir folder;
  const std::string out_path = folder.File("out"), err_path = folder.File("err");
  // TRUE makes the handles inheritable; together with the TRUE passed to CreateProcessW it lets
  // the child write to them.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  auto open_output = [&](const std::string& path) {
    return CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  const HANDLE out = open_output(out_path), err = open_output(err_path);
  std::wstring command_line;
  for (size_t i = 0; i < argv_strings.size(); ++i) {
    const std::string arg = i == 0 ? NativeProgramPath(argv_strings[i]) : argv_strings[i];
    if (i > 0) command_line += L' ';
    command_line += QuoteArgument(Widen(arg));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  if (out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
      CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                     &startup, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) run.status = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
  run.out = ReadWholeFile(out_path);
  run.err = ReadWholeFile(err_path);
  return run;
}

#else

// `argv[0]` is looked up on PATH when it has no slash.
inline ProgramRun RunProgram(const std::vector<std::string>& argv_strings) {
  ProgramRun run;
  TempDir folder;
  const std::string out_path = folder.File("out"), err_path = folder.File("err");

  std::vector<std::string> args = argv_strings;
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must not change until the spawn is done.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The files are opened in the child, so the parent has no descriptors of them to close.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawn_error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawn_error == 0) {
    int status = 0;
    // A child ended by a signal leaves status at -1, yet what it printed before is still
    // collected.
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = ReadWholeFile(out_path);
    run.err = ReadWholeFile(err_path);
  }
  return run;
}

#endif

inline ProgramRun RunTool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{IONLOG_TOOL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

}  // namespace ionlog::testing

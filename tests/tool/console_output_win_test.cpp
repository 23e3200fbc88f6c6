// What a Windows console shows of the tool's output: the characters themselves, Cyrillic, "°C" and
// "H⁺", where UTF-8 bytes would show as the console code page's box-drawing characters.
//
// The test reads a real console's cells. A program needs a console of its own for that, and one
// started without a terminal (as CTest starts it under Wine) has none that works; so this program
// runs itself a second time in a pseudo console. That run makes a console screen buffer, gives it
// to ionlog-tool.exe as standard output and standard error (or writes to it through the tool's
// writer itself), reads the cells back with ReadConsoleOutputCharacterW and leaves them in a file
// for the test to check.

// CreatePseudoConsole and its process attribute are declared from Windows 10 1809 on.
#undef NTDDI_VERSION
#define NTDDI_VERSION 0x0A000006

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/utf16_win.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace ionlog {
namespace {

using testing::NativeProgramPath;
using testing::ProgramRun;
using testing::QuoteArgument;
using testing::ReadWholeFile;
using testing::RunTool;

// The first argument of the run inside the pseudo console.
constexpr std::string_view kInConsole = "--show-in-console";
// The screen buffer: wide enough that no line of the tool's wraps.
constexpr SHORT kColumns = 1000;
constexpr SHORT kRows = 60;

std::wstring CommandLine(const std::vector<std::string>& args) {
  std::wstring line;
  for (const std::string& arg : args) {
    if (!line.empty()) line += L' ';
    line += QuoteArgument(Utf8ToUtf16(arg));
  }
  return line;
}

std::string SelfPath() {
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return Utf16ToUtf8(std::wstring_view(path, length));
}

// The screen buffer's rows as UTF-8 text, each without its trailing blanks, the empty rows at the
// end left out.
std::string ShownText(HANDLE buffer) {
  std::string text, blank_rows;
  for (SHORT row = 0; row < kRows; ++row) {
    std::wstring cells(static_cast<size_t>(kColumns), L' ');
    DWORD read = 0;
    if (!::ReadConsoleOutputCharacterW(buffer, cells.data(), kColumns, COORD{0, row}, &read)) {
      return "ReadConsoleOutputCharacterW failed: " + std::to_string(::GetLastError());
    }
    cells.resize(read);
    cells.erase(cells.find_last_not_of(L' ') + 1);
    if (cells.empty()) {
      blank_rows += '\n';
      continue;
    }
    text += blank_rows + Utf16ToUtf8(cells) + '\n';
    blank_rows.clear();
  }
  return text;
}

std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return bytes;
}

// The run inside the pseudo console: `--show-in-console RESULT run ARG...` runs the tool with ARGs,
// `--show-in-console RESULT write HEX...` writes each HEX's bytes as one piece to standard output
// through WriteStandardStream. RESULT gets "status N" (the tool's exit status), a line break and
// what the screen buffer shows; or "failed: ..." when the console would not serve.
int ShowInConsole(const std::vector<std::string>& args) {
  const std::string& result = args.at(1);
  auto finish = [&result](const std::string& text) {
    const HANDLE file = ::CreateFileW(Utf8ToUtf16(result).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
    return 0;
  };
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE buffer =
      ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buffer == INVALID_HANDLE_VALUE) {
    return finish("failed: CreateConsoleScreenBuffer " + std::to_string(::GetLastError()));
  }
  if (!::SetConsoleScreenBufferSize(buffer, COORD{kColumns, kRows})) {
    return finish("failed: SetConsoleScreenBufferSize " + std::to_string(::GetLastError()));
  }
  DWORD status = 0;
  if (args.at(2) == "write") {
    ::SetStdHandle(STD_OUTPUT_HANDLE, buffer);
    for (size_t i = 3; i < args.size(); ++i) {
      if (!WriteStandardStream(StandardStream::kOutput, FromHex(args[i]))) status = 1;
    }
  } else {
    std::vector<std::string> tool{NativeProgramPath(IONLOG_TOOL_PATH)};
    tool.insert(tool.end(), args.begin() + 3, args.end());
    std::wstring command_line = CommandLine(tool);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = buffer;
    startup.hStdError = buffer;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, &process)) {
      return finish("failed: CreateProcessW " + std::to_string(::GetLastError()));
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  return finish("status " + std::to_string(status) + "\n" + ShownText(buffer));
}

struct ConsoleRun {
  int status = -1;
  std::string shown;   // the screen buffer's text
  std::string failed;  // why the console run gave nothing, if it did not
};

// Runs this program again in a pseudo console (`--show-in-console RESULT` and `args`) and returns
// what it found.
ConsoleRun RunInConsole(const std::vector<std::string>& args) {
  ConsoleRun run;
  TempDir folder;
  const std::string result = folder.File("shown");
  HANDLE input_read = nullptr, input_write = nullptr, output_read = nullptr, output_write = nullptr;
  ::CreatePipe(&input_read, &input_write, nullptr, 0);
  ::CreatePipe(&output_read, &output_write, nullptr, 0);
  HPCON console = nullptr;
  const HRESULT made = ::CreatePseudoConsole(COORD{120, 40}, input_read, output_write, 0, &console);
  ::CloseHandle(input_read);
  ::CloseHandle(output_write);
  if (FAILED(made)) {
    ::CloseHandle(input_write);
    ::CloseHandle(output_read);
    run.failed = "CreatePseudoConsole " + std::to_string(made);
    return run;
  }
  // The pseudo console's own output (its terminal sequences) is read and dropped, so that it
  // never waits on a full pipe.
  std::thread drain([output_read] {
    char bytes[4096];
    DWORD got = 0;
    while (::ReadFile(output_read, bytes, sizeof bytes, &got, nullptr) && got > 0) {
    }
  });
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attributes(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  ::InitializeProcThreadAttributeList(list, 1, 0, &size);
  ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console, sizeof console,
                              nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.lpAttributeList = list;
  std::vector<std::string> self{SelfPath(), std::string(kInConsole), result};
  self.insert(self.end(), args.begin(), args.end());
  std::wstring command_line = CommandLine(self);
  PROCESS_INFORMATION process{};
  if (::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE,
                       EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                       &process)) {
    if (::WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
      ::TerminateProcess(process.hProcess, 1);
      run.failed = "the run in the pseudo console did not end";
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  } else {
    run.failed = "CreateProcessW " + std::to_string(::GetLastError());
  }
  ::DeleteProcThreadAttributeList(list);
  ::ClosePseudoConsole(console);
  ::CloseHandle(input_write);
  drain.join();
  ::CloseHandle(output_read);
  if (!run.failed.empty()) return run;
  const std::string text = ReadWholeFile(result);
  const size_t line_end = text.find('\n');
  if (!text.starts_with("status ") || line_end == std::string::npos) {
    run.failed = text.empty() ? "no result" : text;
    return run;
  }
  run.status = std::stoi(text.substr(7, line_end - 7));
  run.shown = text.substr(line_end + 1);
  return run;
}

// A log table of two readings of the simulated meter: pH of H⁺, the temperature in °C, the note
// in Russian.
class ToolInConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ProgramRun collect =
        RunTool({"collect", "--port", "SIM", "--virtual-time", "--count", "2", table_});
    ASSERT_EQ(collect.status, 0) << collect.err;
  }

  TempDir folder_;
  const std::string table_ = folder_.File("log.dbf");
};

TEST_F(ToolInConsoleTest, RecordsShowTheirCyrillicAndSigns) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"run", "dump", table_}, {"run", "dump", table_, "--json"}}) {
    const ConsoleRun run = RunInConsole(args);
    ASSERT_EQ(run.failed, "");
    EXPECT_EQ(run.status, 0) << run.shown;
    for (const char* shown : {"H⁺", "°C", "Здесь можно оставить пояснения"}) {
      EXPECT_NE(run.shown.find(shown), std::string::npos) << shown << " in\n" << run.shown;
    }
  }
}

TEST_F(ToolInConsoleTest, AMessageOnStandardErrorShowsItsCyrillic) {
  const ConsoleRun run = RunInConsole({"run", "info", folder_.File("Нет такой.dbf")});
  ASSERT_EQ(run.failed, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.shown.find("Нет такой.dbf"), std::string::npos) << run.shown;
}

// "Да °C" in four pieces, each of the three characters beyond ASCII split between two of them.
TEST(ToolInConsole, ACharacterSplitBetweenTwoWritesShowsWhole) {
  const ConsoleRun run = RunInConsole({"write", "D0", "94D0", "B020C2", "B0430A"});
  ASSERT_EQ(run.failed, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.shown, "Да °C\n");
}

}  // namespace
}  // namespace ionlog

// The tests, or the run inside the pseudo console that one of them started.
int main(int argc, char** argv) {
  const std::vector<std::string> args = ionlog::ProgramArguments(argc, argv);
  if (!args.empty() && args[0] == ionlog::kInConsole) return ionlog::ShowInConsole(args);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

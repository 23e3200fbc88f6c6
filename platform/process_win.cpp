// Program arguments and standard streams on Windows.

#include <io.h>
#include <windows.h>

// After <windows.h>, which it needs.
#include <shellapi.h>

#include <cstdio>

#include "platform/process.h"
#include "platform/utf16_win.h"

namespace ionlog {
namespace {

// The C runtime's _O_BINARY (its <fcntl.h> shares the name of a POSIX header, which the layer
// check keeps to the POSIX files).
constexpr int kBinaryMode = 0x8000;

}  // namespace

std::vector<std::string> ProgramArguments(int /*argc*/, char** /*argv*/) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf16ToUtf8(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

void UseBinaryStandardStreams() {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_setmode(::_fileno(stdout), kBinaryMode);
  ::_setmode(::_fileno(stderr), kBinaryMode);
}

namespace {

// _isatty also says yes for NUL and other character devices; a console answers GetConsoleMode.
bool IsConsole(DWORD stream) {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(stream), &mode) != 0;
}

}  // namespace

bool StandardErrorIsTerminal() { return IsConsole(STD_ERROR_HANDLE); }

bool StandardOutputIsTerminal() { return IsConsole(STD_OUTPUT_HANDLE); }

}  // namespace ionlog

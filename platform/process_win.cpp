// Program arguments and standard streams on Windows.

#include <io.h>
#include <windows.h>

// After <windows.h>, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/process.h"
#include "platform/utf16_win.h"
#include "platform/utf8_text.h"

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

namespace {

// Bytes of one WriteFile at most.
constexpr size_t kLargestWrite = 1u << 30;
// Characters of one WriteConsoleW at most: older consoles refuse a call whose text does not fit
// their 64 KiB buffer.
constexpr size_t kLargestConsoleWrite = 8192;

bool WriteBytes(HANDLE handle, std::string_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    const auto size = static_cast<DWORD>(std::min(text.size(), kLargestWrite));
    if (!::WriteFile(handle, text.data(), size, &written, nullptr) || written == 0) return false;
    text.remove_prefix(written);
  }
  return true;
}

bool WriteConsoleText(HANDLE handle, std::string_view text) {
  const std::wstring wide = Utf8ToUtf16(text);
  std::wstring_view rest = wide;
  while (!rest.empty()) {
    size_t size = std::min(rest.size(), kLargestConsoleWrite);
    // A surrogate pair stays in one call.
    if (size < rest.size() && rest[size - 1] >= 0xD800 && rest[size - 1] <= 0xDBFF) --size;
    DWORD written = 0;
    if (!::WriteConsoleW(handle, rest.data(), static_cast<DWORD>(size), &written, nullptr) ||
        written == 0) {
      return false;
    }
    rest.remove_prefix(written);
  }
  return true;
}

// One standard stream: whether its handle is a console (asked again when the handle changes), and
// the start of a character whose last bytes are still to come.
class StandardStreamWriter {
 public:
  explicit StandardStreamWriter(DWORD which) : which_(which) {}
  StandardStreamWriter(const StandardStreamWriter&) = delete;
  StandardStreamWriter& operator=(const StandardStreamWriter&) = delete;
  // A character left unfinished at the end shows as what it is, a broken one.
  ~StandardStreamWriter() {
    if (!unfinished_.empty() && console_) WriteConsoleText(handle_, unfinished_);
  }

  bool Write(std::string_view text) {
    const std::lock_guard lock(mutex_);
    const HANDLE handle = ::GetStdHandle(which_);
    if (handle != handle_) {
      DWORD mode = 0;
      handle_ = handle;
      console_ = ::GetConsoleMode(handle, &mode) != 0;
      unfinished_.clear();
    }
    if (!console_) return WriteBytes(handle, text);
    if (text.empty()) return true;
    std::string whole = std::move(unfinished_);
    whole.append(text);
    const size_t tail = Utf8UnfinishedTail(whole);
    unfinished_.assign(whole, whole.size() - tail, tail);
    whole.resize(whole.size() - tail);
    return WriteConsoleText(handle, whole);
  }

 private:
  const DWORD which_;
  std::mutex mutex_;
  HANDLE handle_ = nullptr;
  bool console_ = false;
  std::string unfinished_;
};

}  // namespace

bool WriteStandardStream(StandardStream stream, std::string_view text) {
  static StandardStreamWriter output(STD_OUTPUT_HANDLE), error(STD_ERROR_HANDLE);
  return (stream == StandardStream::kOutput ? output : error).Write(text);
}

}  // namespace ionlog

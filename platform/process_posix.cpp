// Program arguments and standard streams on POSIX systems: both are bytes already.

#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/process.h"

namespace ionlog {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  if (argc < 1) return {};
  // With argc 0 this range would run backwards, hence the check above.
  return std::vector<std::string>(argv + 1, argv + argc);
}

void UseBinaryStandardStreams() {}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool WriteStandardStream(StandardStream stream, std::string_view text) {
  // One lock per stream, held over the whole loop, keeps a text sent in several pieces from mixing
  // with another thread's.
  static std::mutex output_mutex, error_mutex;
  const bool output = stream == StandardStream::kOutput;
  const std::lock_guard lock(output ? output_mutex : error_mutex);
  const int descriptor = output ? STDOUT_FILENO : STDERR_FILENO;
  // write may take only part of the text, so the rest goes round again; EINTR means no byte was
  // taken and the same bytes are retried.
  while (!text.empty()) {
    const ssize_t written = ::write(descriptor, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace ionlog

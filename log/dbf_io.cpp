/*
 * Both transfer loops use pread and pwrite, so the descriptor's own file position is neither used
 * nor moved; a call interrupted by a signal is repeated.
 */
#include "log/dbf_io.h"

#include <unistd.h>

#include <cerrno>

#include "device/error.h"

namespace ionlog {

size_t ReadFully(int fd, void* data, size_t size, int64_t offset) {
  char* out = static_cast<char*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Error("Invalid DBF file.");
    // End of the file: the caller gets the short count and decides whether it is an error.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

bool WriteFully(int fd, const void* data, size_t size, int64_t offset) {
  const char* in = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(fd, in + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // A write of no bytes counts as a failure too, or the loop could go on without end.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void ThrowWriteFailed() { throw Error("Error while writing occurred. (Disk full?)"); }

void ThrowUnableToOpen(const std::string& path) {
  throw Error("Unable to open file \"" + path + "\"");
}

void ThrowNotFound(const std::string& path) {
  throw Error("Open: file not found: \"" + path + "\".");
}

}  // namespace ionlog

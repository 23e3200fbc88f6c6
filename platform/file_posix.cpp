// File on POSIX systems: descriptors, pread/pwrite, flock and fdatasync.

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "platform/file.h"

namespace ionlog {
namespace {

// Undoes the widening to intptr_t in Open; kNoHandle comes out as -1, which the system calls
// refuse with EBADF.
int Fd(intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

void File::CloseQuietly(intptr_t handle) { ::close(Fd(handle)); }

File File::Open(const std::string& path, FileAccess access, FileCreation creation) {
  // O_CLOEXEC is given to open itself, so no child started by another thread can slip in between
  // opening and marking the descriptor.
  int flags = (access == FileAccess::kReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK;
  if (creation == FileCreation::kOpenOrCreate) flags |= O_CREAT;
  // With O_EXCL the check for an existing name and the creation are one step; EEXIST is what makes
  // ReplacingFile try its next name.
  if (creation == FileCreation::kCreateNew) flags |= O_CREAT | O_EXCL;
  const int fd = ::open(path.c_str(), flags, 0666);
  File file;
  if (fd < 0) {
    file.Fail();
  } else {
    file.handle_ = fd;
  }
  return file;
}

bool File::Fail() {
  // Call this before anything else can change errno. The generic category lets callers compare
  // with std::errc, and a later success leaves error_ as it is.
  error_ = std::error_code(errno, std::generic_category());
  return false;
}

bool File::NotFound() const { return error_ == std::errc::no_such_file_or_directory; }

bool File::IsRegular() {
  struct stat info {};
  if (::fstat(Fd(handle_), &info) != 0) return Fail();
  return S_ISREG(info.st_mode);
}

std::optional<FileId> File::Identity() {
  struct stat info {};
  if (::fstat(Fd(handle_), &info) != 0) {
    Fail();
    return std::nullopt;
  }
  return FileId{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

std::optional<int64_t> File::Size() {
  struct stat info {};
  if (::fstat(Fd(handle_), &info) != 0) {
    Fail();
    return std::nullopt;
  }
  return static_cast<int64_t>(info.st_size);
}

bool File::TryLock(FileLock lock) {
  // The lock belongs to this open of the file, so a second Open in the same process conflicts too;
  // closing the file gives it up.
  if (::flock(Fd(handle_), (lock == FileLock::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    return Fail();
  }
  return true;
}

std::optional<size_t> File::ReadAt(void* data, size_t size, int64_t offset) {
  char* out = static_cast<char*>(data);
  size_t done = 0;
  while (done < size) {
    // pread leaves the position used by Write and ReadToEnd alone. Of 10000 bytes at offset 100, a
    // first read of 4096 leaves 5904 to ask for at 4196.
    const ssize_t n = ::pread(Fd(handle_), out + done, size - done,
                              static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Fail();
      return std::nullopt;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

bool File::WriteAt(const void* data, size_t size, int64_t offset) {
  const char* in = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(Fd(handle_), in + done, size - done,
                               static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail();
    // A write of zero bytes sets no errno, so a full disk is reported in its place; going on could
    // loop forever.
    if (n == 0) {
      errno = ENOSPC;
      return Fail();
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

size_t File::Write(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(Fd(handle_), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Fail();
      // The count so far is still returned: ReplacingFile::Write sees it fall short of the size
      // and takes the reason from error().
      break;
    }
    if (n == 0) {
      errno = ENOSPC;
      Fail();
      break;
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

std::optional<std::string> File::ReadToEnd() {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(Fd(handle_), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      Fail();
      return std::nullopt;
    }
    if (got == 0) return text;
    text.append(buffer, static_cast<size_t>(got));
  }
}

bool File::Truncate(int64_t size) {
  if (::ftruncate(Fd(handle_), static_cast<off_t>(size)) != 0) return Fail();
  return true;
}

bool File::StartFlush(int64_t offset, int64_t size) {
#if defined(__linux__)
  // Only starts the write-back and covers no metadata, so FlushAll is still needed; a failure here
  // leaves error_ untouched.
  return ::sync_file_range(Fd(handle_), offset, size, SYNC_FILE_RANGE_WRITE) == 0;
#else
  static_cast<void>(offset);
  static_cast<void>(size);
  return false;
#endif
}

bool File::FlushData() {
  if (::fdatasync(Fd(handle_)) != 0) return Fail();
  return true;
}

bool File::FlushAll() {
  if (::fsync(Fd(handle_)) != 0) return Fail();
  return true;
}

bool File::CopyPermissionsFrom(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // The mask drops the file type bits: 0100644 becomes 0644.
  if (::fchmod(Fd(handle_), info.st_mode & 07777) != 0) return Fail();
  return true;
}

bool File::Close() {
  if (!IsOpen()) return true;
  // The handle is given up before the close, so that after a failed close the destructor does not
  // close a number that may already belong to another file.
  const int fd = Fd(std::exchange(handle_, kNoHandle));
  if (::close(fd) != 0) return Fail();
  return true;
}

void FlushFolder(const std::string& folder) {
  // A bare name such as a.csv has an empty parent path, which means the current folder.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  static_cast<void>(::fsync(fd));
  ::close(fd);
}

bool RenameOver(const std::string& from, const std::string& to, std::error_code& error) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    error = std::error_code(errno, std::generic_category());
    return false;
  }
  error.clear();
  return true;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

uint64_t CurrentProcessId() { return static_cast<uint64_t>(::getpid()); }

FolderAccess CheckFolderWritable(const std::string& folder) {
  // The effective ids decide, as they do when a file is made there.
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0) return FolderAccess::kWritable;
  // Only these three count as a refusal; ENOENT, for one, ends as kUnknown.
  if (errno == EACCES || errno == EROFS || errno == EPERM) return FolderAccess::kNotWritable;
  return FolderAccess::kUnknown;
}

std::string ExecutableFolder() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  // Systems without this /proc link end here with an empty string.
  if (error) return {};
  return executable.parent_path().string();
}

}  // namespace ionlog

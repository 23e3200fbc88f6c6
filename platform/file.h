#pragma once

// Files through the operating system's own calls: open (with or without creating), a lock over
// the whole file, reads and writes at an offset, size, truncate, flushes to the disk and the
// file's identity. Nothing here words a message: a failed call returns false or nothing and
// leaves the system's error in error(), and the caller says what failed in its own words.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace ionlog {

// What tells two open files apart however their paths are spelled: device and inode (on
// Windows, the volume serial number and the file index).
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  auto operator<=>(const FileId&) const = default;
};

enum class FileAccess { kReadOnly, kReadWrite };
enum class FileCreation {
  kOpenExisting,  // fails when there is no such file
  kOpenOrCreate,  // opens the file as it is or makes an empty one; never truncates
  kCreateNew,     // fails when a file of that name exists
};
enum class FileLock { kShared, kExclusive };

class File {
 public:
  File() = default;
  ~File();  // closes the file, ignoring errors; Close() reports them
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens `path`; IsOpen() tells whether that worked and error() why not. Files are not
  // inherited by child processes, and opening never waits (a FIFO or device does not block).
  static File Open(const std::string& path, FileAccess access,
                   FileCreation creation = FileCreation::kOpenExisting);
  bool IsOpen() const { return handle_ != kNoHandle; }
  const std::error_code& error() const { return error_; }
  // Whether the last failure was a missing file or folder.
  bool NotFound() const;

  // A plain file: not a folder, device, pipe or socket.
  bool IsRegular();
  std::optional<FileId> Identity();
  std::optional<int64_t> Size();
  // Locks the whole file against other processes that ask for a lock, without waiting; false
  // when another process holds a lock that conflicts.
  bool TryLock(FileLock lock);

  // Reads up to `size` bytes at `offset`, retrying short reads; the number read (fewer only at
  // the end of the file), nothing on a read error.
  std::optional<size_t> ReadAt(void* data, size_t size, int64_t offset);
  // Writes all bytes at `offset`; false on any failure.
  bool WriteAt(const void* data, size_t size, int64_t offset);
  // Writes all bytes at the current position; the number written (fewer on a failure).
  size_t Write(std::string_view bytes);
  // Reads from the current position to the end.
  std::optional<std::string> ReadToEnd();
  bool Truncate(int64_t size);
  // Starts putting the bytes in [offset, offset + size) on the disk without waiting for them, so
  // that a later flush has less left to wait for (sync_file_range on Linux). Best effort: false
  // where the system has no such call; the bytes reach the disk all the same.
  bool StartFlush(int64_t offset, int64_t size);
  // Puts the file's data on the disk (fdatasync / FlushFileBuffers) ...
  bool FlushData();
  // ... and its size, times and other metadata as well.
  bool FlushAll();
  // Gives the file the permissions of the file at `path`, when that is a plain file. Best
  // effort: false when it could not, and the file is still usable.
  bool CopyPermissionsFrom(const std::string& path);
  // Closes the file now and reports a failure of the close itself (the first to report a write
  // error on some file systems).
  bool Close();

 private:
  static constexpr intptr_t kNoHandle = -1;
  bool Fail();  // keeps the system's last error in error_ and returns false
  static void CloseQuietly(intptr_t handle);  // the system's close, errors ignored

  intptr_t handle_ = kNoHandle;  // a descriptor on POSIX systems, a HANDLE on Windows
  std::error_code error_;
};

// Gives the complete file `from` the name `to`, replacing a file of that name in one step, and
// returns only once the new name is on the disk where the system can say so (on Windows
// MOVEFILE_WRITE_THROUGH; on POSIX systems FlushFolder does that part). False with the system's
// error in `error` when it failed; `from` is then still there.
bool RenameOver(const std::string& from, const std::string& to, std::error_code& error);

// Makes a rename or a new name in `folder` durable. Best effort: the files themselves are
// complete either way.
void FlushFolder(const std::string& folder);

// Whether two paths name the same existing file.
bool IsSameFile(const std::string& a, const std::string& b);

// The number of this process, for names that must differ between processes.
uint64_t CurrentProcessId();

// The folder of the running executable, without a trailing separator; "" when the system does
// not tell.
std::string ExecutableFolder();

// Whether this process may make files in a folder.
enum class FolderAccess {
  kWritable,
  kNotWritable,  // refused: no write permission, or a read-only file system
  kUnknown,      // the check itself failed (no such folder, say)
};
FolderAccess CheckFolderWritable(const std::string& folder);

}  // namespace ionlog

// File on Windows: handles from CreateFileW, offset I/O through OVERLAPPED positions, byte-range
// locks, FlushFileBuffers. Paths arrive as UTF-8 and become UTF-16 here.

#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/file.h"
#include "platform/utf16_win.h"

namespace ionlog {
namespace {

HANDLE Handle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The lock of a whole file is one byte far beyond any size a file reaches, so that it keeps out
// other lockers but never the reads and writes of the data (Windows locks are mandatory for the
// bytes they cover).
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kLockOffsetLow = 0xFFFFFFFE;

// The portable meaning of the Windows errors the callers tell apart; others keep their Windows
// code and text.
std::error_code ErrorCodeOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return std::make_error_code(std::errc::file_exists);
    case ERROR_ACCESS_DENIED:
      return std::make_error_code(std::errc::permission_denied);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return std::make_error_code(std::errc::resource_unavailable_try_again);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_WRITE_PROTECT:
      return std::make_error_code(std::errc::read_only_file_system);
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
      return std::make_error_code(std::errc::invalid_argument);
    default:
      return std::error_code(static_cast<int>(error), std::system_category());
  }
}

OVERLAPPED At(int64_t offset) {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
  position.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return position;
}

// One ReadFile or WriteFile moves at most this much.
constexpr size_t kLargestTransfer = 1u << 30;

}  // namespace

void File::CloseQuietly(intptr_t handle) { ::CloseHandle(Handle(handle)); }

File File::Open(const std::string& path, FileAccess access, FileCreation creation) {
  const DWORD desired =
      access == FileAccess::kReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  DWORD disposition = OPEN_EXISTING;
  if (creation == FileCreation::kOpenOrCreate) disposition = OPEN_ALWAYS;
  if (creation == FileCreation::kCreateNew) disposition = CREATE_NEW;
  // Others may read, write, rename and delete as they may on POSIX systems; exclusion is the
  // lock's business. The handle is not inherited (no security attributes). Backup semantics let a
  // folder open too, as it does on POSIX systems (and then is no regular file).
  const HANDLE handle = ::CreateFileW(
      Utf8ToUtf16(path).c_str(), desired, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  File file;
  if (handle == INVALID_HANDLE_VALUE) {
    file.Fail();
  } else {
    file.handle_ = reinterpret_cast<intptr_t>(handle);
  }
  return file;
}

bool File::Fail() {
  error_ = ErrorCodeOf(::GetLastError());
  return false;
}

bool File::NotFound() const { return error_ == std::errc::no_such_file_or_directory; }

bool File::IsRegular() {
  if (::GetFileType(Handle(handle_)) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(Handle(handle_), &info)) return Fail();
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<FileId> File::Identity() {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(Handle(handle_), &info)) {
    Fail();
    return std::nullopt;
  }
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::optional<int64_t> File::Size() {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(Handle(handle_), &size)) {
    Fail();
    return std::nullopt;
  }
  return static_cast<int64_t>(size.QuadPart);
}

bool File::TryLock(FileLock lock) {
  DWORD flags = LOCKFILE_FAIL_IMMEDIATELY;
  if (lock == FileLock::kExclusive) flags |= LOCKFILE_EXCLUSIVE_LOCK;
  OVERLAPPED position{};
  position.Offset = kLockOffsetLow;
  position.OffsetHigh = kLockOffsetHigh;
  // A handle's locks do not convert as flock's do, so a lock this handle holds goes first (flock
  // gives up the old lock first too, and a refused new one leaves none).
  OVERLAPPED old_position = position;
  ::UnlockFileEx(Handle(handle_), 0, 1, 0, &old_position);
  if (!::LockFileEx(Handle(handle_), flags, 0, 1, 0, &position)) return Fail();
  return true;
}

std::optional<size_t> File::ReadAt(void* data, size_t size, int64_t offset) {
  char* out = static_cast<char*>(data);
  size_t done = 0;
  while (done < size) {
    OVERLAPPED position = At(offset + static_cast<int64_t>(done));
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(size - done, kLargestTransfer));
    if (!::ReadFile(Handle(handle_), out + done, wanted, &got, &position)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      Fail();
      return std::nullopt;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

bool File::WriteAt(const void* data, size_t size, int64_t offset) {
  const char* in = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    OVERLAPPED position = At(offset + static_cast<int64_t>(done));
    DWORD put = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(size - done, kLargestTransfer));
    if (!::WriteFile(Handle(handle_), in + done, wanted, &put, &position)) return Fail();
    if (put == 0) {
      error_ = std::make_error_code(std::errc::no_space_on_device);
      return false;
    }
    done += put;
  }
  return true;
}

size_t File::Write(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD put = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(bytes.size() - done, kLargestTransfer));
    if (!::WriteFile(Handle(handle_), bytes.data() + done, wanted, &put, nullptr)) {
      Fail();
      break;
    }
    if (put == 0) {
      error_ = std::make_error_code(std::errc::no_space_on_device);
      break;
    }
    done += put;
  }
  return done;
}

std::optional<std::string> File::ReadToEnd() {
  std::string text;
  char buffer[4096];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(Handle(handle_), buffer, sizeof buffer, &got, nullptr)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return text;
      Fail();
      return std::nullopt;
    }
    if (got == 0) return text;
    text.append(buffer, got);
  }
}

bool File::Truncate(int64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = size;
  if (!::SetFileInformationByHandle(Handle(handle_), FileEndOfFileInfo, &end, sizeof end)) {
    return Fail();
  }
  return true;
}

// Windows has no call that starts writing a range without waiting for it; the final flush does
// the whole work.
bool File::StartFlush(int64_t /*offset*/, int64_t /*size*/) { return false; }

bool File::FlushData() {
  if (!::FlushFileBuffers(Handle(handle_))) return Fail();
  return true;
}

bool File::FlushAll() { return FlushData(); }

bool File::CopyPermissionsFrom(const std::string& path) {
  // A new file takes its access rights from its folder, as the file it replaces did; only a
  // read-only attribute would differ, and a replaced file is one that was writable.
  const DWORD attributes = ::GetFileAttributesW(Utf8ToUtf16(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool File::Close() {
  if (!IsOpen()) return true;
  const HANDLE handle = Handle(std::exchange(handle_, kNoHandle));
  if (!::CloseHandle(handle)) return Fail();
  return true;
}

void FlushFolder(const std::string& /*folder*/) {
  // Nothing to do: the rename itself was made with MOVEFILE_WRITE_THROUGH, and Windows has no
  // way to flush a folder's entries separately.
}

bool RenameOver(const std::string& from, const std::string& to, std::error_code& error) {
  if (!::MoveFileExW(Utf8ToUtf16(from).c_str(), Utf8ToUtf16(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = ErrorCodeOf(::GetLastError());
    return false;
  }
  error.clear();
  return true;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  File first = File::Open(a, FileAccess::kReadOnly);
  File second = File::Open(b, FileAccess::kReadOnly);
  if (!first.IsOpen() || !second.IsOpen()) return false;
  const std::optional<FileId> one = first.Identity();
  const std::optional<FileId> other = second.Identity();
  return one && other && *one == *other;
}

uint64_t CurrentProcessId() { return ::GetCurrentProcessId(); }

std::string ExecutableFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);  // cut off: try again with room for a longer path
  }
  const size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return {};
  return Utf16ToUtf8(path.substr(0, separator));
}

FolderAccess CheckFolderWritable(const std::string& folder) {
  // Windows decides by the folder's access list, which only trying tells: a file that no other
  // can have, made and deleted at once.
  const DWORD attributes = ::GetFileAttributesW(Utf8ToUtf16(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return FolderAccess::kUnknown;
  }
  const std::string probe = folder + "\\.ionlog-write-check-" + std::to_string(CurrentProcessId());
  const HANDLE handle = ::CreateFileW(Utf8ToUtf16(probe).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
    return FolderAccess::kWritable;
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) {
    return FolderAccess::kNotWritable;
  }
  return FolderAccess::kUnknown;
}

}  // namespace ionlog

#include "platform/atomic_file.h"

#include <atomic>
#include <filesystem>

#include "platform/file.h"
#include "platform/path.h"

namespace ionlog {
namespace {

namespace fs = std::filesystem;

constexpr int kCreateAttempts = 100;
constexpr size_t kLongestNamePart = 200;

}  // namespace

std::string TemporarySiblingPath(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  const fs::path path = PathFromUtf8(target);
  const std::string prefix = "." + PathToUtf8(path.filename()).substr(0, kLongestNamePart) + "." +
                             std::to_string(CurrentProcessId()) + "-";
  for (;;) {
    const fs::path candidate =
        path.parent_path() / (prefix + std::to_string(counter.fetch_add(1)) + ".tmp");
    std::error_code error;
    if (!fs::exists(fs::symlink_status(candidate, error))) return PathToUtf8(candidate);
  }
}

bool ReplaceFile(const std::string& temp, const std::string& target, std::error_code& error) {
  std::error_code status_error;
  const fs::file_status existing = fs::status(PathFromUtf8(target), status_error);
  if (fs::is_regular_file(existing)) {
    // Best effort: a file that cannot take the old permissions is still worth keeping.
    std::error_code ignored;
    fs::permissions(PathFromUtf8(temp), existing.permissions(), ignored);
  }
  if (!RenameOver(temp, target, error)) return false;
  FlushFolder(PathToUtf8(PathFromUtf8(target).parent_path()));
  return true;
}

std::optional<ReplaceFailure> WriteFileAtomically(const std::string& path, std::string_view bytes) {
  File file;
  std::string temp;
  for (int attempt = 0; attempt < kCreateAttempts && !file.IsOpen(); ++attempt) {
    temp = TemporarySiblingPath(path);
    file = File::Open(temp, FileAccess::kReadWrite, FileCreation::kCreateNew);
    if (!file.IsOpen() && file.error() != std::errc::file_exists) break;
  }
  if (!file.IsOpen()) return ReplaceFailure{ReplaceStep::kCreate, file.error()};

  bool complete = file.Write(bytes) == bytes.size() && file.FlushAll();
  if (!file.Close()) complete = false;
  if (!complete) {
    const std::error_code error = file.error();
    RemoveFileQuietly(temp);
    return ReplaceFailure{ReplaceStep::kWrite, error};
  }
  std::error_code error;
  if (!ReplaceFile(temp, path, error)) {
    RemoveFileQuietly(temp);
    return ReplaceFailure{ReplaceStep::kRename, error};
  }
  return std::nullopt;
}

void RemoveFileQuietly(const std::string& path) {
  std::error_code ignored;
  fs::remove(PathFromUtf8(path), ignored);
}

}  // namespace ionlog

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
// Bytes a writer lets gather before it starts them on their way to the disk.
constexpr int64_t kStartFlushBytes = int64_t{8} << 20;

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

namespace {

// Renames the complete file `temp` over `target`, giving it the target's permissions when the
// target is a plain file, and makes the new name durable; false with the system's error.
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

}  // namespace

ReplacingFile::ReplacingFile(const std::string& target) : target_(target) {
  // A path ending in a separator names a folder, and a temporary file beside it would be
  // renamed onto the folder at the end.
  if (PathFromUtf8(target).filename().empty()) {
    Fail(ReplaceStep::kCreate, std::make_error_code(std::errc::is_a_directory));
    return;
  }
  for (int attempt = 0; attempt < kCreateAttempts && !file_.IsOpen(); ++attempt) {
    temp_ = TemporarySiblingPath(target);
    file_ = File::Open(temp_, FileAccess::kReadWrite, FileCreation::kCreateNew);
    if (!file_.IsOpen() && file_.error() != std::errc::file_exists) break;
  }
  if (!file_.IsOpen()) {
    Fail(ReplaceStep::kCreate, file_.error());
    temp_.clear();  // nothing of ours to remove
  }
}

ReplacingFile::~ReplacingFile() {
  if (committed_ || temp_.empty()) return;
  file_ = File();  // closed before it is removed, as Windows wants
  RemoveFileQuietly(temp_);
}

void ReplacingFile::Fail(ReplaceStep step, std::error_code error) {
  if (!failure_) failure_ = ReplaceFailure{step, error};
}

bool ReplacingFile::Write(std::string_view bytes) {
  if (failure_) return false;
  if (file_.Write(bytes) != bytes.size()) {
    Fail(ReplaceStep::kWrite, file_.error());
    return false;
  }
  written_ += static_cast<int64_t>(bytes.size());
  if (written_ - flush_started_ >= kStartFlushBytes) {
    file_.StartFlush(flush_started_, written_ - flush_started_);  // best effort
    flush_started_ = written_;
  }
  return true;
}

const std::string& ReplacingFile::LendPath() {
  // Windows lets nobody else open a file this process holds; the writer opens it afresh.
  file_ = File();
  lent_ = true;
  return temp_;
}

std::optional<ReplaceFailure> ReplacingFile::Commit(const std::function<void()>& before_rename) {
  if (!failure_ && lent_) {
    file_ = File::Open(temp_, FileAccess::kReadWrite);
    if (!file_.IsOpen()) {
      Fail(ReplaceStep::kWrite, file_.error());
    } else if (const std::optional<int64_t> size = file_.Size(); !size || *size == 0) {
      Fail(ReplaceStep::kEmpty, file_.error());
    }
  }
  if (!failure_ && !(file_.FlushAll() && file_.Close())) Fail(ReplaceStep::kWrite, file_.error());
  if (failure_) return failure_;
  if (before_rename) before_rename();
  std::error_code error;
  if (!ReplaceFile(temp_, target_, error)) {
    Fail(ReplaceStep::kRename, error);
    return failure_;
  }
  committed_ = true;
  return std::nullopt;
}

std::optional<ReplaceFailure> WriteFileAtomically(const std::string& path, std::string_view bytes) {
  ReplacingFile file(path);
  file.Write(bytes);
  return file.Commit();
}

void RemoveFileQuietly(const std::string& path) {
  std::error_code ignored;
  fs::remove(PathFromUtf8(path), ignored);
}

}  // namespace ionlog

#pragma once

// Replacing a file as a whole: the new contents go into a temporary file beside the target,
// which is flushed to the disk and renamed over the target only once complete, so a full disk or
// a crash never leaves a half-written file in its place. Every writer that replaces a file
// (settings, workbooks, CSV, table copies, the chart's report) goes through ReplacingFile.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file.h"

namespace ionlog {

// A name beside `target` that no file has yet, hidden from folder listings and unique within
// this process and across processes: ".NAME.PID-N.tmp", NAME cut to 200 bytes.
std::string TemporarySiblingPath(const std::string& target);

// The step at which replacing a file failed.
enum class ReplaceStep {
  kCreate,  // no temporary file could be made beside the target (or the target names no file)
  kWrite,   // writing or flushing the temporary file failed (a full disk, say)
  kEmpty,   // a writer given the temporary file's path left it empty: it wrote somewhere else
  kRename,  // the complete file could not take the target's place
};
struct ReplaceFailure {
  ReplaceStep step;
  std::error_code error;
};

// The one way a file is replaced as a whole. The temporary file beside `target` is made at once,
// so that a folder that refuses it is reported before any work; the contents go into it either
// piece by piece through Write() or, for a library that opens a file by its name, through the
// path that LendPath() hands out. Commit() flushes it to the disk and renames it over the target
// (which keeps its permissions when it is a plain file); until then, and after any failure, the
// target is as it was, and the temporary file is removed when the object goes away uncommitted.
// Memory stays what the caller's pieces take, however large the file grows; the disk is set to
// work on every few megabytes as they come, so that writing overlaps with making the next ones.
class ReplacingFile {
 public:
  explicit ReplacingFile(const std::string& target);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // The first failure so far (kCreate when no temporary file could be made), or nothing.
  const std::optional<ReplaceFailure>& failure() const { return failure_; }
  // Appends `bytes`; false once anything has failed.
  bool Write(std::string_view bytes);
  // The temporary file's path, for a writer that opens it by name, with this object's handle
  // closed; Write() is not to be used afterwards. Commit() then refuses the file when it is still
  // empty (kEmpty): a writer that could not open the name as given wrote nothing there, and the
  // target must not be lost to an empty file.
  const std::string& LendPath();
  // Flushes the file to the disk and renames it over the target; the failure, or nothing.
  // `before_rename`, when given, runs once the file is complete on the disk and may still stop
  // the replace by throwing (the temporary file then goes with this object).
  std::optional<ReplaceFailure> Commit(const std::function<void()>& before_rename = {});

 private:
  void Fail(ReplaceStep step, std::error_code error);

  std::string target_;
  std::string temp_;
  File file_;
  std::optional<ReplaceFailure> failure_;
  bool lent_ = false;
  bool committed_ = false;
  int64_t written_ = 0;
  int64_t flush_started_ = 0;  // bytes whose way to the disk has been started
};

// Writes `bytes` as the file at `path` through a ReplacingFile. On failure the temporary file
// is gone and an existing target is as it was.
std::optional<ReplaceFailure> WriteFileAtomically(const std::string& path, std::string_view bytes);

// Removes a file, ignoring a failure (a temporary file left from a failed step).
void RemoveFileQuietly(const std::string& path);

}  // namespace ionlog

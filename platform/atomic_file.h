#pragma once

// Replacing a file as a whole: the new contents go into a temporary file beside the target,
// which is flushed to the disk and renamed over the target only once complete, so a full disk or
// a crash never leaves a half-written file in its place. Every writer that replaces a file
// (settings, workbooks, table copies) goes through here.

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

// Renames the complete file `temp` over `target` (giving it the target's permissions when the
// target is a plain file) and makes the new name durable. On failure `temp` is left for the
// caller to remove, and false is returned with the system's error in `error`.
bool ReplaceFile(const std::string& temp, const std::string& target, std::error_code& error);

// The step at which replacing a file failed.
enum class ReplaceStep {
  kCreate,  // no temporary file could be made beside the target
  kWrite,   // writing or flushing the temporary file failed (a full disk, say)
  kRename,  // the complete file could not take the target's place
};
struct ReplaceFailure {
  ReplaceStep step;
  std::error_code error;
};

// A file written piece by piece into a temporary file beside `target`, which takes the target's
// place only when Commit() succeeds; until then (and after any failure) the target is as it was,
// and the temporary file is removed when the writer goes away uncommitted. Memory stays what
// the caller's pieces take, however large the file grows; the disk is set to work on every few
// megabytes as they come, so that writing overlaps with making the next ones.
class ReplacingFileWriter {
 public:
  explicit ReplacingFileWriter(const std::string& target);
  ~ReplacingFileWriter();
  ReplacingFileWriter(const ReplacingFileWriter&) = delete;
  ReplacingFileWriter& operator=(const ReplacingFileWriter&) = delete;

  // The first failure so far (kCreate when no temporary file could be made), or nothing.
  const std::optional<ReplaceFailure>& failure() const { return failure_; }
  // Appends `bytes`; false once anything has failed.
  bool Write(std::string_view bytes);
  // Flushes the file to the disk and renames it over the target; the failure, or nothing.
  // `before_rename`, when given, runs once the file is complete on the disk and may still stop
  // the replace by throwing (the temporary file then goes with the writer).
  std::optional<ReplaceFailure> Commit(const std::function<void()>& before_rename = {});

 private:
  void Fail(ReplaceStep step, std::error_code error);

  std::string target_;
  std::string temp_;
  File file_;
  std::optional<ReplaceFailure> failure_;
  bool committed_ = false;
  int64_t written_ = 0;
  int64_t flush_started_ = 0;  // bytes whose way to the disk has been started
};

// Writes `bytes` as the file at `path` through a temporary file beside it. On failure the
// temporary file is gone and an existing target is as it was.
std::optional<ReplaceFailure> WriteFileAtomically(const std::string& path, std::string_view bytes);

// Removes a file, ignoring a failure (a temporary file left from a failed step).
void RemoveFileQuietly(const std::string& path);

}  // namespace ionlog

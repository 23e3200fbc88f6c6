#pragma once

// Progress and cancellation of long walks over a table (the exports, a table copy): the walk
// reports how many of its steps are done every few records, and its caller may answer "stop".

#include <cstdint>
#include <exception>
#include <functional>

namespace ionlog {

// Told (done, total) as a walk goes on: `done` never falls and reaches `total` once, at the end
// of the walk. Returning false stops the walk, which then throws Cancelled. The callback runs
// on the walk's own thread.
using ProgressCallback = std::function<bool(int64_t done, int64_t total)>;

// Thrown by a walk that its progress callback stopped. What the walk was making is gone by the
// time it reaches the caller (a replacing writer removes its temporary file); it is no Error,
// since the operator asked for it and nothing needs to be shown.
class Cancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "cancelled"; }
};

// Records between two reports of a walk: small enough that a stop is seen within a few
// milliseconds of the slowest export (.xlsx, about 6 us a record: 1.5 ms) with room for the
// stalls of a busy machine, large enough that the calls (a lock, two stores) cost nothing
// measurable.
inline constexpr int64_t kProgressStepRecords = 256;

// Passes a walk's progress to an optional callback, every kProgressStepRecords steps.
class ProgressReporter {
 public:
  // `callback` may be null (no one listens); it must outlive the reporter.
  ProgressReporter(const ProgressCallback* callback, int64_t total)
      : callback_(callback != nullptr && *callback ? callback : nullptr), total_(total) {}

  int64_t total() const { return total_; }

  // One more step is done, the `done`-th; reports every kProgressStepRecords steps, short of
  // the total, which only Finish reports.
  void Step(int64_t done) {
    if (callback_ != nullptr && --countdown_ == 0) {
      countdown_ = kProgressStepRecords;
      if (done < total_) Report(done);
    }
  }
  // Reports `done` now (clamped to the total and to what was reported before); throws Cancelled
  // when the callback says stop.
  void Report(int64_t done) {
    if (callback_ == nullptr) return;
    if (done > total_) done = total_;
    if (done < reported_) done = reported_;
    reported_ = done;
    if (!(*callback_)(done, total_)) throw Cancelled();
  }
  // The walk is complete: reports the total.
  void Finish() { Report(total_); }

 private:
  const ProgressCallback* callback_;
  int64_t total_;
  int64_t reported_ = 0;
  int64_t countdown_ = kProgressStepRecords;
};

}  // namespace ionlog

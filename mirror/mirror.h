#pragma once

// The mirror: copies of the log's records and of its audit journal's entries sent to a
// PostgreSQL server from a thread of its own. Callers hand it rows, entries and whole-table or
// whole-journal comparisons and never wait for the server: the local files stay the record of
// truth, and whatever has not reached the server yet is found again in them by the next
// comparison (at the next open of the table, or by a backfill).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "mirror/mirror_audit.h"
#include "mirror/mirror_row.h"
#include "mirror/mirror_target.h"

namespace ionlog {

struct MirrorOptions {
  // Waits between failed attempts: from the first, doubled each time, up to the longest.
  std::chrono::milliseconds first_retry{1000};
  std::chrono::milliseconds longest_retry{30000};
  size_t batch = 500;  // rows per transaction
  // Rows and entries held in memory at most; beyond, a row is left to a comparison of its table
  // and an entry to one of its journal, which find them there (a long outage costs memory no
  // more).
  int64_t most_waiting = 20000;
  std::string application_name = "IonLog";
};

struct MirrorStatus {
  bool connected = false;
  int64_t waiting = 0;     // rows and journal entries handed over and not yet on the server
  bool comparing = false;  // a table or journal comparison is waiting or running
  int64_t sent = 0;        // rows and entries stored since the start
  std::string last_error;  // empty after a success
  // From the hand-over of a row (right after its append was flushed) to its commit on the
  // server, over the rows handed over one by one (comparisons and journal entries not counted).
  int64_t delayed_rows = 0;
  std::chrono::microseconds delay_total{0};
  std::chrono::microseconds delay_longest{0};
  bool operator==(const MirrorStatus&) const = default;
};

class Mirror {
 public:
  // `changed` (may be empty) is called from any thread, without locks held, after the status
  // changed; it must not call back into the mirror's waits.
  Mirror(MirrorTarget target, MirrorOptions options = {}, std::function<void()> changed = {});
  // Stops the thread; rows and entries still waiting stay only in the local files.
  ~Mirror();
  Mirror(const Mirror&) = delete;
  Mirror& operator=(const Mirror&) = delete;

  // Queues one row of `origin` (an appended, edited or deleted record).
  void Send(std::shared_ptr<const MirrorOrigin> origin, MirrorRow row);
  // Queues a comparison of the whole table `origin->local_path` with the server (see
  // SyncMirrorTable).
  void Compare(std::shared_ptr<const MirrorOrigin> origin);
  // Queues one entry of the journal `journal`, written and flushed.
  void SendEntry(std::shared_ptr<const MirrorJournalOrigin> journal, MirrorAuditEntry entry);
  // Queues a comparison of the whole journal `journal->local_path` with the server (see
  // SyncMirrorJournal).
  void CompareJournal(std::shared_ptr<const MirrorJournalOrigin> journal);

  MirrorStatus Status() const;
  const MirrorTarget& target() const { return target_; }
  // Waits until nothing is queued or running; false when `timeout` passed first.
  bool WaitUntilIdle(std::chrono::milliseconds timeout);

 private:
  // A row or a table comparison of `origin`, or an entry or a journal comparison of `journal`.
  struct Job {
    std::shared_ptr<const MirrorOrigin> origin;
    std::optional<MirrorRow> row;  // or, without a row: compare the origin's table
    std::chrono::steady_clock::time_point queued;
    bool started = false;  // a comparison that has begun reading its file
    std::shared_ptr<const MirrorJournalOrigin> journal;  // set: a job of this journal
    std::optional<MirrorAuditEntry> entry;  // or, without an entry: compare the journal

    bool IsItem() const { return row || entry; }
  };

  void Run();
  // Sends the front of the queue; throws on failure (nothing is taken off the queue then).
  void SendFront(class PgConnection& connection);
  void Update(const std::function<void(MirrorStatus&)>& change);
  // Queues a comparison unless one of the same table that has not begun is the last job of the
  // table kind (lock held); QueueCompareJournal the same for journals.
  void QueueCompare(std::shared_ptr<const MirrorOrigin> origin, MirrorStatus& status);
  void QueueCompareJournal(std::shared_ptr<const MirrorJournalOrigin> journal,
                           MirrorStatus& status);
  // Takes the front job off after it was done or dropped (lock held).
  void PopFront(MirrorStatus& status);
  void SendFrontEntries(class PgConnection& connection, const Job& front);
  // Waits for the next attempt; false when stopping.
  bool WaitToRetry(std::chrono::milliseconds wait);

  const MirrorTarget target_;
  const MirrorOptions options_;
  const std::function<void()> changed_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;  // work queued or stop
  std::condition_variable idle_;  // the queue emptied
  std::deque<Job> queue_;
  bool busy_ = false;
  bool stop_ = false;
  MirrorStatus status_;
  std::thread thread_;
};

}  // namespace ionlog

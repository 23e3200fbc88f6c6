/*
 * Runs a queue of jobs on one worker thread that stores rows and journal entries on a PostgreSQL
 * server, or compares a whole local file with it. Callers only append under the mutex and wake the
 * worker. The worker copies the front of the queue, talks to the server without the lock, and
 * takes jobs off only after they succeed or when their local file cannot be read. That makes the
 * worker the only one to remove jobs, so the front stays put while it sends. Changes to the queue
 * and the status go together through Update.
 */
#include "mirror/mirror.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "mirror/mirror_schema.h"
#include "mirror/mirror_store.h"
#include "mirror/pg_connection.h"

namespace ionlog {

Mirror::Mirror(MirrorTarget target, MirrorOptions options, std::function<void()> changed)
    : target_(std::move(target)), options_(std::move(options)), changed_(std::move(changed)) {
  // Throws before the thread exists, so a rejected target leaves nothing to join.
  ValidateMirrorTarget(target_);
  thread_ = std::thread([this] { Run(); });
}

// The worker looks at stop_ only between jobs and during a retry wait, so the join lasts until the
// job in hand has finished or failed.
Mirror::~Mirror() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Mirror::Send(std::shared_ptr<const MirrorOrigin> origin, MirrorRow row) {
  Update([&](MirrorStatus& status) {
    // At the limit the row itself is dropped and a comparison, which does not count as waiting,
    // stands in for it. With the default of 20000, the row that arrives while 20000 wait is found
    // later in the table.
    if (status.waiting >= options_.most_waiting) {
      QueueCompare(std::move(origin), status);
      return;
    }
    Job job;
    job.origin = std::move(origin);
    job.row = std::move(row);
    job.queued = std::chrono::steady_clock::now();
    queue_.push_back(std::move(job));
    ++status.waiting;
  });
  wake_.notify_one();
}

void Mirror::Compare(std::shared_ptr<const MirrorOrigin> origin) {
  Update([&](MirrorStatus& status) { QueueCompare(std::move(origin), status); });
  wake_.notify_one();
}

void Mirror::QueueCompare(std::shared_ptr<const MirrorOrigin> origin, MirrorStatus& status) {
  // One that has not begun reads the table later and finds this record too; the journal's jobs
  // between are passed over (past the limit, rows and entries alternate with their comparisons).
  const auto last =
      std::find_if(queue_.rbegin(), queue_.rend(), [](const Job& job) { return !job.journal; });
  // Only the last job of the table kind may absorb the request: with a comparison followed by a
  // row in the queue, a new comparison goes behind the row. One already started may have read past
  // the changed record, so it does not count either.
  if (last != queue_.rend() && !last->IsItem() && !last->started &&
      last->origin->local_path == origin->local_path &&
      last->origin->table_birth == origin->table_birth)
    return;
  Job job;
  job.origin = std::move(origin);
  job.queued = std::chrono::steady_clock::now();
  queue_.push_back(std::move(job));
  status.comparing = true;
}

void Mirror::SendEntry(std::shared_ptr<const MirrorJournalOrigin> journal, MirrorAuditEntry entry) {
  Update([&](MirrorStatus& status) {
    if (status.waiting >= options_.most_waiting) {
      QueueCompareJournal(std::move(journal), status);
      return;
    }
    Job job;
    job.journal = std::move(journal);
    job.entry = std::move(entry);
    job.queued = std::chrono::steady_clock::now();
    queue_.push_back(std::move(job));
    ++status.waiting;
  });
  wake_.notify_one();
}

void Mirror::CompareJournal(std::shared_ptr<const MirrorJournalOrigin> journal) {
  Update([&](MirrorStatus& status) { QueueCompareJournal(std::move(journal), status); });
  wake_.notify_one();
}

void Mirror::QueueCompareJournal(std::shared_ptr<const MirrorJournalOrigin> journal,
                                 MirrorStatus& status) {
  // One that has not begun reads the journal later and finds this entry too; the rows between
  // are passed over.
  const auto last = std::find_if(queue_.rbegin(), queue_.rend(),
                                 [](const Job& job) { return job.journal != nullptr; });
  // Path and first hash are compared by value, so two origin objects for the same journal still
  // share one comparison.
  if (last != queue_.rend() && !last->IsItem() && !last->started &&
      last->journal->local_path == journal->local_path &&
      last->journal->journal_start == journal->journal_start)
    return;
  Job job;
  job.journal = std::move(journal);
  job.queued = std::chrono::steady_clock::now();
  queue_.push_back(std::move(job));
  status.comparing = true;
}

void Mirror::PopFront(MirrorStatus& status) {
  if (queue_.front().IsItem()) --status.waiting;
  queue_.pop_front();
  // Another comparison may still be queued behind the one removed, so the flag is worked out from
  // what is left.
  status.comparing =
      std::any_of(queue_.begin(), queue_.end(), [](const Job& job) { return !job.IsItem(); });
}

MirrorStatus Mirror::Status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

bool Mirror::WaitUntilIdle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // An empty queue alone is not enough: the worker may still be busy after taking the last job
  // off.
  return idle_.wait_for(lock, timeout, [this] { return queue_.empty() && !busy_; });
}

// Applies a change under the lock and reports it after the lock is released, so that the callback
// can call Status without a deadlock. A change that leaves the status equal, such as a merged
// comparison, is not reported.
void Mirror::Update(const std::function<void(MirrorStatus&)>& change) {
  bool differs = false;
  {
    std::lock_guard lock(mutex_);
    const MirrorStatus before = status_;
    change(status_);
    differs = !(before == status_);
  }
  if (differs && changed_) changed_();
}

bool Mirror::WaitToRetry(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  // New work also signals wake_, but the predicate looks only at stop_, so fresh rows do not cut
  // the wait short.
  return !wake_.wait_for(lock, wait, [this] { return stop_; });
}

void Mirror::Run() {
  std::unique_ptr<PgConnection> connection;
  std::chrono::milliseconds retry = options_.first_retry;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      // Cleared before idle_ is signalled, since WaitUntilIdle checks both under this same lock.
      busy_ = false;
      if (queue_.empty()) idle_.notify_all();
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      busy_ = true;
    }
    try {
      if (!connection || !connection->IsOk()) {
        connection.reset();
        connection = std::make_unique<PgConnection>(target_, options_.application_name);
        EnsureMirrorSchema(*connection);
        Update([](MirrorStatus& status) {
          status.connected = true;
          status.last_error.clear();
        });
      }
      SendFront(*connection);
      // A finished job, not a mere connection, brings the wait back to its first length.
      retry = options_.first_retry;
      Update([](MirrorStatus& status) { status.last_error.clear(); });
    } catch (const MirrorError& error) {
      // The server or the link failed: keep everything queued and try again later.
      connection.reset();
      Update([&](MirrorStatus& status) {
        queue_.front().started = false;  // a comparison starts afresh
        status.connected = false;
        status.last_error = error.what();
      });
      if (!WaitToRetry(retry)) return;
      // With the defaults the waits run 1, 2, 4, 8 and 16 seconds, then stay at 30.
      retry = std::min(retry * 2, options_.longest_retry);
    } catch (const std::exception& error) {
      // The local table cannot be read (gone, damaged, not a log table): retrying cannot help;
      // the job is dropped and the table stays as it is.
      Update([&](MirrorStatus& status) {
        status.last_error =
            std::string(queue_.front().journal ? "журнал изменений не сравнен с сервером: "
                                               : "таблица не сравнена с сервером: ") +
            error.what();
        PopFront(status);
      });
    }
  }
}

void Mirror::SendFront(PgConnection& connection) {
  Job front;
  std::vector<MirrorRow> rows;
  {
    std::lock_guard lock(mutex_);
    // Set under the lock before the file is read, so that a comparison requested from here on gets
    // a job of its own.
    queue_.front().started = true;
    front = queue_.front();
    // Consecutive rows of one origin go in one transaction.
    for (const Job& job : queue_) {
      // Origins are compared by pointer: a new origin object, as after a change of port, ends the
      // batch even for the same table. Journal jobs and comparisons end it too, which keeps the
      // queue's order.
      if (!job.row || job.origin != front.origin || rows.size() >= options_.batch) break;
      rows.push_back(*job.row);
    }
  }
  if (front.journal) {
    SendFrontEntries(connection, front);
    return;
  }
  if (!front.row) {
    const TableSyncCounts counts =
        SyncMirrorTable(connection, *front.origin, front.origin->local_path, options_.batch);
    Update([&](MirrorStatus& status) {
      PopFront(status);
      status.sent += counts.sent;
    });
    return;
  }
  // A throw here skips the update below, so the whole batch stays queued and is sent again.
  StoreMirrorRows(connection, *front.origin, rows);
  const auto stored = std::chrono::steady_clock::now();
  Update([&](MirrorStatus& status) {
    for (size_t i = 0; i < rows.size(); ++i) {
      // Others only append, so the first jobs in the queue are still the rows just stored, in the
      // same order.
      const auto delay =
          std::chrono::duration_cast<std::chrono::microseconds>(stored - queue_[i].queued);
      status.delay_total += delay;
      status.delay_longest = std::max(status.delay_longest, delay);
    }
    status.delayed_rows += static_cast<int64_t>(rows.size());
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<ptrdiff_t>(rows.size()));
    status.waiting -= static_cast<int64_t>(rows.size());
    status.sent += static_cast<int64_t>(rows.size());
  });
}

void Mirror::SendFrontEntries(PgConnection& connection, const Job& front) {
  if (!front.entry) {
    const JournalSyncCounts counts = SyncMirrorJournal(connection, *front.journal, options_.batch);
    Update([&](MirrorStatus& status) {
      PopFront(status);
      status.sent += counts.sent;
    });
    return;
  }
  std::vector<MirrorAuditEntry> entries;
  {
    std::lock_guard lock(mutex_);
    // Consecutive entries of one journal go in one transaction.
    for (const Job& job : queue_) {
      // Compares the journal by pointer, as the rows do their origin, and stops at the first job
      // of another kind.
      if (!job.entry || job.journal != front.journal || entries.size() >= options_.batch) break;
      entries.push_back(*job.entry);
    }
  }
  StoreMirrorAuditEntries(connection, *front.journal, entries);
  Update([&](MirrorStatus& status) {
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<ptrdiff_t>(entries.size()));
    status.waiting -= static_cast<int64_t>(entries.size());
    status.sent += static_cast<int64_t>(entries.size());
  });
}

}  // namespace ionlog

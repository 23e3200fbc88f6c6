#include "device/acquisition/gui_hand_over.h"

#include <utility>

namespace ionlog {

// One synchronized call. The caller waits on the call's own lock, so a hand-over that goes away
// while callers are being released is never touched by them again.
bool PendingCall::Finished() {
  std::lock_guard lock(mutex_);
  return finished_;
}

void PendingCall::Finish(std::exception_ptr thrown, bool was_closed) {
  {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    error_ = std::move(thrown);
    closed_ = was_closed;
    finished_ = true;
  }
  finished_cv_.notify_all();
}

void PendingCall::Wait() {
  std::exception_ptr error;
  {
    std::unique_lock lock(mutex_);
    finished_cv_.wait(lock, [&] { return finished_; });
    if (closed_) throw HandOverClosed();
    // Taken out, so that only this thread ever counts references to the error again.
    error = std::move(error_);
  }
  if (error) std::rethrow_exception(std::move(error));
}

void QueueingHandOver::Synchronize(const Task& task) {
  if (IsGuiThread()) {
    {
      std::lock_guard lock(mutex_);
      if (shut_down_) throw HandOverClosed();
    }
    task();
    return;
  }
  auto call = std::make_shared<PendingCall>(task);
  {
    // Held while the call is queued, so that a shutdown (and the owner's end after it) cannot
    // slip in between the test and the queueing.
    std::lock_guard lock(mutex_);
    if (shut_down_) throw HandOverClosed();
    EnqueueLocked(call);
  }
  call->Wait();
}

QueuedHandOver::QueuedHandOver() : gui_thread_(std::this_thread::get_id()) {}

QueuedHandOver::~QueuedHandOver() { Shutdown(); }

void QueuedHandOver::EnqueueLocked(const std::shared_ptr<PendingCall>& call) {
  queue_.push_back(Entry{{}, call});
  ++kicks_;
  work_.notify_all();
}

void QueuedHandOver::Post(Task task) {
  {
    std::lock_guard lock(mutex_);
    if (shut_down_) return;
    queue_.push_back(Entry{std::move(task), nullptr});
    ++kicks_;
  }
  work_.notify_all();
}

bool QueuedHandOver::TakeRunnable(Entry& entry) {
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if (it->call && synchronized_running_) continue;
    entry = std::move(*it);
    queue_.erase(it);
    if (entry.call) synchronized_running_ = true;
    return true;
  }
  return false;
}

void QueuedHandOver::Run(Entry& entry) {
  if (!entry.call) {
    try {
      entry.posted();
    } catch (...) {
      // A posted update has nobody to report to.
    }
    return;
  }
  std::exception_ptr error;
  try {
    entry.call->task()();
  } catch (...) {
    error = std::current_exception();
  }
  {
    std::lock_guard lock(mutex_);
    synchronized_running_ = false;
  }
  entry.call->Finish(std::move(error), false);
  // A synchronized call held back behind this one may run now.
  work_.notify_all();
}

bool QueuedHandOver::PumpUntil(const std::function<bool()>& done,
                               std::optional<std::chrono::steady_clock::time_point> deadline) {
  for (;;) {
    // The kick count is taken before the test, so a kick that comes after it is never missed.
    std::unique_lock lock(mutex_);
    const unsigned kicks = kicks_;
    lock.unlock();
    if (done()) return true;
    lock.lock();
    Entry entry;
    if (TakeRunnable(entry)) {
      lock.unlock();
      Run(entry);
      continue;
    }
    const auto woken = [&] { return kicks_ != kicks || HasRunnable(); };
    if (!deadline) {
      work_.wait(lock, woken);
    } else if (!work_.wait_until(lock, *deadline, woken)) {
      return false;
    }
  }
}

int QueuedHandOver::PumpPending() {
  int ran = 0;
  for (;;) {
    Entry entry;
    {
      std::lock_guard lock(mutex_);
      if (!TakeRunnable(entry)) return ran;
    }
    Run(entry);
    ++ran;
  }
}

void QueuedHandOver::Kick() {
  {
    std::lock_guard lock(mutex_);
    ++kicks_;
  }
  work_.notify_all();
}

std::size_t QueuedHandOver::QueuedCount() {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void QueuedHandOver::Shutdown() {
  std::deque<Entry> dropped;
  {
    std::lock_guard lock(mutex_);
    shut_down_ = true;
    dropped.swap(queue_);
  }
  for (Entry& entry : dropped) {
    if (entry.call) entry.call->Finish(nullptr, true);
  }
  work_.notify_all();
}

bool QueuedHandOver::HasRunnable() const {
  for (const Entry& entry : queue_) {
    if (!entry.call || !synchronized_running_) return true;
  }
  return false;
}

}  // namespace ionlog

#pragma once

// How a worker has work done on the GUI thread.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace ionlog {

class GuiHandOver {
 public:
  using Task = std::function<void()>;

  virtual ~GuiHandOver() = default;

  // Runs `task` on the GUI thread and returns when it has returned; an exception it throws is
  // thrown again here. Called on the GUI thread itself, it runs at once. Synchronized tasks run one
  // at a time in the order requested, also while one of them is inside a nested event loop.
  virtual void Synchronize(const Task& task) = 0;

  // Runs `task` on the GUI thread without waiting for it, never held back by a running
  // synchronized task. One caller's tasks take effect in the order it issued them. An exception
  // thrown by a posted task is dropped.
  virtual void Post(Task task) = 0;
};

// One synchronized call on its way to the GUI thread, shared by the hand-overs. The caller waits
// on the call's own lock and touches nothing else afterwards, so a hand-over may go away as soon
// as its callers have been released.
class PendingCall {
 public:
  explicit PendingCall(const GuiHandOver::Task& task) : task_(task) {}

  const GuiHandOver::Task& task() const { return task_; }
  bool Finished();
  // Ends the call with the task's error (or none), or as closed by a shutdown. The first finish
  // counts: a shutdown may have released the caller already.
  void Finish(std::exception_ptr thrown, bool was_closed);
  // The caller's side: waits for the finish, then throws HandOverClosed or the task's error.
  void Wait();

 private:
  const GuiHandOver::Task& task_;
  std::mutex mutex_;
  std::condition_variable finished_cv_;
  bool finished_ = false;
  bool closed_ = false;
  std::exception_ptr error_;
};

// Synchronize for the hand-overs that queue a call towards the GUI thread and wait for it: on the
// GUI thread itself the task runs at once; from any other thread the call is queued under the
// hand-over's lock (refused with HandOverClosed once it has been shut down) and the caller waits
// for its finish.
class QueueingHandOver : public GuiHandOver {
 public:
  void Synchronize(const Task& task) final;
  virtual bool IsGuiThread() const = 0;

 protected:
  // Hands the call on towards the GUI thread; runs with mutex_ held and shut_down_ false.
  virtual void EnqueueLocked(const std::shared_ptr<PendingCall>& call) = 0;

  std::mutex mutex_;
  bool shut_down_ = false;  // under mutex_
};

// A hand-over whose "GUI thread" is whichever thread created it and calls Pump: a queue that the
// owner works off. The command-line tool runs its main thread as the GUI thread this way, and the
// worker's tests drive workers without any toolkit.
class QueuedHandOver final : public QueueingHandOver {
 public:
  QueuedHandOver();
  // Releases every caller still waiting in Synchronize (see Shutdown).
  ~QueuedHandOver() override;

  void Post(Task task) override;

  // Runs queued tasks until `done` holds (tested before and after each task, and on Kick),
  // waiting for work in between; with a `deadline`, returns false once the steady clock reaches
  // it. A synchronized task may pump again, as the program's modal mode dialog runs an event loop
  // of its own while a worker waits for it: that inner loop runs posted tasks only, so
  // synchronized tasks keep their one-at-a-time order.
  bool PumpUntil(const std::function<bool()>& done,
                 std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
  // Runs the tasks that can run now, without waiting; returns how many ran.
  int PumpPending();
  // Makes a waiting PumpUntil test its condition again (safe from any thread). Every new task
  // does the same.
  void Kick();
  // Tasks waiting in the queue (synchronized calls held back behind a running one included).
  std::size_t QueuedCount();

  // From now on no task runs: callers waiting in Synchronize, and later callers, get
  // HandOverClosed at once; posted tasks are dropped. For the owner going away while workers
  // still run.
  void Shutdown();

  bool IsGuiThread() const override { return std::this_thread::get_id() == gui_thread_; }

 private:
  struct Entry {
    Task posted;                        // set for a posted task
    std::shared_ptr<PendingCall> call;  // set for a synchronized one
  };

  void EnqueueLocked(const std::shared_ptr<PendingCall>& call) override;
  // Takes the first entry that may run now; expects mutex_ held.
  bool TakeRunnable(Entry& entry);
  bool HasRunnable() const;
  void Run(Entry& entry);

  const std::thread::id gui_thread_;
  std::condition_variable work_;
  std::deque<Entry> queue_;
  bool synchronized_running_ = false;
  unsigned kicks_ = 0;
};

// What a caller of Synchronize gets once the hand-over has been shut down.
class HandOverClosed : public std::exception {
 public:
  const char* what() const noexcept override { return "the GUI hand-over has been shut down"; }
};

}  // namespace ionlog

#pragma once

#include <QObject>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "device/acquisition/gui_hand_over.h"

namespace ionlog {

// The hand-over of the program: work for the GUI thread travels as queued events to an object
// living there (the thread that creates it), so it runs in whatever event loop is running, nested
// ones included.
//
// A synchronized call's event does not run the call at once: it joins a queue of waiting calls,
// and the queue is worked off one call at a time. A call that enters a nested event loop therefore
// holds back the calls that arrive meanwhile, while posted tasks go on running. That loop is the
// modal mode dialog's: the command 2 worker waits in its synchronized report for as long as the
// dialog is open, since the changes made there use the port it opened, and a modal dialog runs an
// event loop of its own. Since both kinds travel through the one event queue, the tasks of one worker take
// effect in the order it issued them.
class QtHandOver final : public QObject, public QueueingHandOver {
  Q_OBJECT

 public:
  explicit QtHandOver(QObject* parent = nullptr);
  // Shuts down. Every worker that may still call must have ended before.
  ~QtHandOver() override;

  void Post(Task task) override;

  // From now on no task runs: callers waiting in Synchronize (except the one whose task is
  // running now) and later callers get HandOverClosed; posted tasks are dropped.
  void Shutdown();

  bool IsGuiThread() const override;
  // GUI thread: whether a synchronized task is running now (the caller is inside its nested loop).
  bool SynchronizedCallRunning() const { return running_; }
  // GUI thread: synchronized calls that have arrived and wait for the running one to return.
  std::size_t WaitingCount() const { return waiting_.size(); }

 private:
  void EnqueueLocked(const std::shared_ptr<PendingCall>& call) override;
  // GUI thread: a synchronized call has arrived.
  void Admit(const std::shared_ptr<PendingCall>& call);
  void RunWaitingCalls();

  // GUI thread only.
  std::deque<std::shared_ptr<PendingCall>> waiting_;
  bool running_ = false;

  // Under mutex_.
  std::vector<std::shared_ptr<PendingCall>> outstanding_;  // requested and not yet finished
  std::shared_ptr<PendingCall> running_call_;
};

}  // namespace ionlog

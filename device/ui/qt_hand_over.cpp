#include "device/ui/qt_hand_over.h"

#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <utility>

namespace ionlog {

QtHandOver::QtHandOver(QObject* parent) : QObject(parent) {}

QtHandOver::~QtHandOver() { Shutdown(); }

bool QtHandOver::IsGuiThread() const { return QThread::currentThread() == thread(); }

void QtHandOver::EnqueueLocked(const std::shared_ptr<PendingCall>& call) {
  outstanding_.push_back(call);
  QMetaObject::invokeMethod(
      this, [this, call] { Admit(call); }, Qt::QueuedConnection);
}

void QtHandOver::Post(Task task) {
  std::lock_guard lock(mutex_);
  if (shut_down_) return;
  QMetaObject::invokeMethod(
      this,
      [this, task = std::move(task)] {
        {
          std::lock_guard guard(mutex_);
          if (shut_down_) return;
        }
        try {
          task();
        } catch (...) {
          // A posted update has nobody to report to.
        }
      },
      Qt::QueuedConnection);
}

void QtHandOver::Admit(const std::shared_ptr<PendingCall>& call) {
  if (call->Finished()) return;  // released by Shutdown before it arrived
  waiting_.push_back(call);
  RunWaitingCalls();
}

void QtHandOver::RunWaitingCalls() {
  // A call that arrives while another one runs (in its nested event loop) only waits here; the
  // outermost run takes it when the running one has returned.
  if (running_) return;
  while (!waiting_.empty()) {
    std::shared_ptr<PendingCall> call = std::move(waiting_.front());
    waiting_.pop_front();
    {
      std::lock_guard lock(mutex_);
      if (shut_down_ || call->Finished()) continue;
      running_call_ = call;
    }
    running_ = true;
    std::exception_ptr error;
    try {
      call->task()();
    } catch (...) {
      error = std::current_exception();
    }
    running_ = false;
    {
      std::lock_guard lock(mutex_);
      running_call_.reset();
      std::erase(outstanding_, call);
    }
    call->Finish(std::move(error), false);
  }
}

void QtHandOver::Shutdown() {
  std::vector<std::shared_ptr<PendingCall>> released;
  {
    std::lock_guard lock(mutex_);
    shut_down_ = true;
    released.swap(outstanding_);
    // The running task may still use what its caller handed over: that caller is released when
    // the task returns.
    if (running_call_) std::erase(released, running_call_);
  }
  for (const std::shared_ptr<PendingCall>& call : released) call->Finish(nullptr, true);
  if (IsGuiThread()) waiting_.clear();
}

}  // namespace ionlog

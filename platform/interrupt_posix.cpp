// InterruptWatcher on POSIX systems: SIGINT and SIGTERM are blocked in every thread and taken
// with sigwait by a thread of its own.

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>
#include <utility>

#include "platform/interrupt.h"

namespace ionlog {

struct InterruptWatcher::State {
  sigset_t set;
  sigset_t previous;
  std::atomic<bool> finishing{false};
  std::thread waiter;
};

InterruptWatcher::InterruptWatcher(std::function<void()> on_interrupt)
    : state_(std::make_unique<State>()) {
  State& state = *state_;
  sigemptyset(&state.set);
  sigaddset(&state.set, SIGINT);
  sigaddset(&state.set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &state.set, &state.previous);
  state.waiter = std::thread([&state, on_interrupt = std::move(on_interrupt)] {
    int signal = 0;
    while (sigwait(&state.set, &signal) == 0 && !state.finishing.load()) on_interrupt();
  });
}

InterruptWatcher::~InterruptWatcher() {
  state_->finishing.store(true);
  pthread_kill(state_->waiter.native_handle(), SIGTERM);
  state_->waiter.join();
  pthread_sigmask(SIG_SETMASK, &state_->previous, nullptr);
}

}  // namespace ionlog

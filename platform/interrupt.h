#pragma once

// Ctrl+C and termination requests for a command-line program that must end cleanly.

#include <functional>
#include <memory>

namespace ionlog {

// While it lives, an interrupt (Ctrl+C) or a termination request does not end the process:
// `on_interrupt` is called for each one, on a thread of its own, and must only hand the request
// on (for example post it to the main loop). Create it before any other thread, so that every
// thread inherits the arrangement.
class InterruptWatcher {
 public:
  explicit InterruptWatcher(std::function<void()> on_interrupt);
  ~InterruptWatcher();  // the process's own handling of the signals is back afterwards
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ionlog

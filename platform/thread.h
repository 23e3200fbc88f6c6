#pragma once

// Threads with what std::thread cannot ask for: a stack of a chosen size and a raised priority.

#include <cstddef>
#include <memory>

namespace ionlog {

class NativeThread {
 public:
  NativeThread();
  ~NativeThread();  // the thread must have been joined
  NativeThread(const NativeThread&) = delete;
  NativeThread& operator=(const NativeThread&) = delete;

  // Runs `body(argument)` on a new thread whose stack holds `stack_size` bytes, or more where
  // the system's least size or a sanitizer's frames need it. False when no thread could be made.
  bool Start(std::size_t stack_size, void (*body)(void*), void* argument);
  bool Started() const;
  // Waits for the thread's end.
  void Join();

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

// One step above normal for the calling thread: on Linux a nice value one lower than the
// process's, which only privileged processes (or a raised RLIMIT_NICE) may take; where the
// system refuses, the thread keeps the normal priority.
void RaiseCurrentThreadPriority();

}  // namespace ionlog

// InterruptWatcher on Windows: a console control handler (SetConsoleCtrlHandler). Windows calls
// it on a thread of its own for Ctrl+C, Ctrl+Break, the console window's closing, log-off and
// shut-down.

#include <windows.h>

#include <mutex>
#include <utility>

#include "platform/interrupt.h"

namespace ionlog {
namespace {

// The handler takes no argument, so the watcher's callback is reached through here; the mutex
// also lets the watcher's end wait for a call in progress.
std::mutex watcher_mutex;
std::function<void()>* watcher_callback = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  {
    std::lock_guard<std::mutex> lock(watcher_mutex);
    if (watcher_callback == nullptr) return FALSE;
    (*watcher_callback)();
  }
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // Closing, log-off, shut-down: Windows ends the process as soon as this handler returns, so it
  // returns never and the main thread stops, closes the table and ends the process itself
  // (Windows allows a few seconds for that).
  ::Sleep(INFINITE);
  return TRUE;
}

}  // namespace

struct InterruptWatcher::State {
  std::function<void()> on_interrupt;
};

InterruptWatcher::InterruptWatcher(std::function<void()> on_interrupt)
    : state_(std::make_unique<State>()) {
  state_->on_interrupt = std::move(on_interrupt);
  {
    std::lock_guard<std::mutex> lock(watcher_mutex);
    watcher_callback = &state_->on_interrupt;
  }
  ::SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
}

InterruptWatcher::~InterruptWatcher() {
  ::SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
  std::lock_guard<std::mutex> lock(watcher_mutex);
  watcher_callback = nullptr;
}

}  // namespace ionlog

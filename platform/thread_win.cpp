// NativeThread and thread priority on Windows (_beginthreadex, SetThreadPriority).

#include <process.h>
#include <windows.h>

#include "platform/thread.h"

namespace ionlog {
namespace {

struct StartInfo {
  void (*body)(void*);
  void* argument;
};

unsigned __stdcall RunBody(void* start) {
  const StartInfo* what = static_cast<StartInfo*>(start);
  what->body(what->argument);
  delete what;
  return 0;
}

}  // namespace

struct NativeThread::Handle {
  HANDLE thread = nullptr;
};

NativeThread::NativeThread() = default;
NativeThread::~NativeThread() = default;

bool NativeThread::Start(std::size_t stack_size, void (*body)(void*), void* argument) {
  auto handle = std::make_unique<Handle>();
  auto* start = new StartInfo{body, argument};
  // The size is what the stack may grow to (reserved), not what is committed at once; the C
  // runtime's thread start keeps its own state set up for the body.
  const uintptr_t thread = ::_beginthreadex(nullptr, static_cast<unsigned>(stack_size), &RunBody,
                                            start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == 0) {
    delete start;
    return false;
  }
  handle->thread = reinterpret_cast<HANDLE>(thread);
  handle_ = std::move(handle);
  return true;
}

bool NativeThread::Started() const { return handle_ != nullptr; }

void NativeThread::Join() {
  if (!handle_) return;
  ::WaitForSingleObject(handle_->thread, INFINITE);
  ::CloseHandle(handle_->thread);
  handle_.reset();
}

void RaiseCurrentThreadPriority() {
  // Refused only in odd set-ups; the thread then keeps the normal priority.
  ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
}

}  // namespace ionlog

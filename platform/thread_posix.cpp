// NativeThread and thread priority on POSIX systems (pthreads, setpriority).

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/thread.h"

namespace ionlog {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif
#else
constexpr bool kSanitizedBuild = false;
#endif

// Sanitizers enlarge every frame and keep large thread-local state at the top of the stack, so
// their builds give a thread room beyond what the caller asked for.
constexpr std::size_t kSanitizedStackSize = std::size_t{1} << 20;

struct StartInfo {
  void (*body)(void*);
  void* argument;
};

void* RunBody(void* start) {
  const StartInfo* what = static_cast<StartInfo*>(start);
  what->body(what->argument);
  delete what;
  return nullptr;
}

}  // namespace

struct NativeThread::Handle {
  pthread_t thread{};
};

NativeThread::NativeThread() = default;
NativeThread::~NativeThread() = default;

bool NativeThread::Start(std::size_t stack_size, void (*body)(void*), void* argument) {
  auto handle = std::make_unique<Handle>();
  auto* start = new StartInfo{body, argument};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  const std::size_t wanted = kSanitizedBuild ? kSanitizedStackSize : stack_size;
  const auto least = static_cast<std::size_t>(PTHREAD_STACK_MIN);
  pthread_attr_setstacksize(&attributes, std::max(wanted, least));
  int result = pthread_create(&handle->thread, &attributes, &RunBody, start);
  if (result == EINVAL) {
    // A C library whose thread-local storage does not fit into the stack asked for.
    pthread_attr_setstacksize(&attributes, kSanitizedStackSize);
    result = pthread_create(&handle->thread, &attributes, &RunBody, start);
  }
  pthread_attr_destroy(&attributes);
  if (result != 0) {
    delete start;
    return false;
  }
  handle_ = std::move(handle);
  return true;
}

bool NativeThread::Started() const { return handle_ != nullptr; }

void NativeThread::Join() {
  if (!handle_) return;
  pthread_join(handle_->thread, nullptr);
  handle_.reset();
}

void RaiseCurrentThreadPriority() {
  const pid_t thread = gettid();
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
  if (errno == 0) setpriority(PRIO_PROCESS, static_cast<id_t>(thread), nice - 1);
}

}  // namespace ionlog

/*
 * Threads draw job numbers from one shared counter until the numbers run out or a job fails; the
 * caller works too, then joins its helpers and rethrows the first error.
 */
#include "platform/side_by_side.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace ionlog {

std::size_t ProcessorCount() { return std::max(1u, std::thread::hardware_concurrency()); }

void RunSideBySide(std::size_t count, const std::function<void(std::size_t)>& job,
                   std::size_t threads) {
  std::atomic<std::size_t> next = 0;
  std::atomic<bool> failed = false;
  std::mutex mutex;
  std::exception_ptr error;
  const auto work = [&] {
    for (std::size_t i = next++; i < count && !failed; i = next++) {
      try {
        job(i);
      } catch (...) {
        std::lock_guard lock(mutex);
        if (!error) error = std::current_exception();
        failed = true;
      }
    }
  };
  // A count of 0 starts no helper, and the caller's own loop ends at once.
  threads = std::min({threads, count, ProcessorCount()});
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads: those there are do the jobs
    }
  }
  work();
  // The helpers use this call's local variables by reference, so they must end before it returns.
  for (std::thread& helper : helpers) helper.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace ionlog

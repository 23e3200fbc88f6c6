#pragma once

// Independent pieces of one piece of work (the runs of a long table, the series of a chart)
// done side by side on the machine's processors.

#include <cstddef>
#include <functional>

namespace ionlog {

// The processors this machine has (one when it does not say).
std::size_t ProcessorCount();

// Runs job(0), ..., job(count - 1) on at most `threads` threads at once (the caller's among
// them, none more than ProcessorCount()), each job on one thread, in order of their numbers as
// threads come free. Once a job throws, no further job starts; the first exception is thrown
// again here after every started job has ended. Without a thread to be had, the jobs run one
// after another on the caller's.
void RunSideBySide(std::size_t count, const std::function<void(std::size_t)>& job,
                   std::size_t threads = ProcessorCount());

}  // namespace ionlog

/*
 * Real time comes from the steady clock; virtual time is one atomic tick count that Now reads and
 * Sleep moves on through Advance.
 */
#include "platform/clock.h"

#include <thread>

namespace ionlog {

Clock::TimePoint RealClock::Now() const { return std::chrono::steady_clock::now(); }

void RealClock::Sleep(Duration duration) { std::this_thread::sleep_for(duration); }

FakeClock::FakeClock(TimePoint start) : ticks_(start.time_since_epoch().count()) {}

Clock::TimePoint FakeClock::Now() const {
  // Pairs with the release in Advance: a thread that sees the new time also sees the writes made
  // before it.
  return TimePoint(Duration(ticks_.load(std::memory_order_acquire)));
}

void FakeClock::Sleep(Duration duration) { Advance(duration); }

void FakeClock::Advance(Duration duration) {
  if (duration > Duration::zero()) ticks_.fetch_add(duration.count(), std::memory_order_acq_rel);
}

}  // namespace ionlog

#pragma once

// Time as the acquisition code sees it: the real steady clock, or a virtual one for tests in which
// waiting costs nothing and every run gives the same result.

#include <atomic>
#include <chrono>

namespace ionlog {

class Clock {
 public:
  using Duration = std::chrono::steady_clock::duration;
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual TimePoint Now() const = 0;
  virtual void Sleep(Duration duration) = 0;
};

// std::chrono::steady_clock and std::this_thread::sleep_for.
class RealClock final : public Clock {
 public:
  TimePoint Now() const override;
  void Sleep(Duration duration) override;
};

// Virtual time: it stands still until Sleep or Advance moves it on, and Sleep returns at once.
// Safe to use from several threads; a negative step leaves the time as it is, since a steady
// clock never goes back.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(TimePoint start = TimePoint{});

  TimePoint Now() const override;
  void Sleep(Duration duration) override;
  void Advance(Duration duration);

 private:
  std::atomic<Duration::rep> ticks_;
};

}  // namespace ionlog

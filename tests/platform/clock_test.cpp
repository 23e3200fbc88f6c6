/*
 * Checks that the fake clock moves by exact amounts, also when several threads sleep on it at
 * once, and that a sleep on the real clock is not too short. The real clock is bounded only from
 * below, since a scheduler may wake a thread late.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace ionlog {
namespace {

using std::chrono::milliseconds;

TEST(FakeClockTest, MovesOnlyBySleepAndAdvanceAndNeverBack) {
  const Clock::TimePoint start{std::chrono::hours{5}};
  FakeClock clock(start);
  EXPECT_EQ(clock.Now(), start);
  EXPECT_EQ(clock.Now(), start);  // reading does not move it

  clock.Sleep(milliseconds{20});
  clock.Advance(milliseconds{250});
  EXPECT_EQ(clock.Now(), start + milliseconds{270});

  // Negative and zero steps leave the clock at 270 ms past the start (20 slept, 250 advanced).
  clock.Advance(milliseconds{-100});
  clock.Sleep(milliseconds{-1});
  clock.Sleep(Clock::Duration::zero());
  EXPECT_EQ(clock.Now(), start + milliseconds{270});
}

TEST(FakeClockTest, SleepsFromSeveralThreadsAllCount) {
  FakeClock clock;
  constexpr int kThreads = 4;
  constexpr int kSleeps = 1000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&clock] {
      for (int i = 0; i < kSleeps; ++i) clock.Sleep(milliseconds{1});
    });
  }
  // Every thread must end before the total is read: 4 x 1000 sleeps of 1 ms make 4000 ms, and a
  // lost update would show as less.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(clock.Now(), Clock::TimePoint{} + milliseconds{kThreads * kSleeps});
}

TEST(RealClockTest, SleepLastsAtLeastTheDuration) {
  RealClock clock;
  const auto before = clock.Now();
  clock.Sleep(milliseconds{5});
  EXPECT_GE(clock.Now() - before, milliseconds{5});
}

}  // namespace
}  // namespace ionlog

/*
 * Checks how QueuedHandOver carries calls from worker threads to the thread that pumps it, here
 * the test thread. A worker blocked in Synchronize gets on only when its call has been pumped or
 * the hand-over is shut down, so the tests pump before they join such a worker. Variables shared
 * between threads have no lock: they rely on the hand-over's order and on the joins.
 */
#include "device/acquisition/gui_hand_over.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ionlog {
namespace {

TEST(QueuedHandOverTest, SynchronizeRunsOnGuiThreadAndRethrows) {
  QueuedHandOver gui;
  const std::thread::id gui_thread = std::this_thread::get_id();
  std::thread::id ran_on;
  bool returned = false;
  std::string caught;
  std::thread worker([&] {
    gui.Synchronize([&] { ran_on = std::this_thread::get_id(); });
    try {
      gui.Synchronize([] { throw std::runtime_error("refused"); });
    } catch (const std::runtime_error& error) {
      caught = error.what();
    }
    // Set on the pumping thread, so the loop's condition reads it without a race, and only after
    // both earlier calls are over.
    gui.Synchronize([&] { returned = true; });
  });
  gui.PumpUntil([&] { return returned; });
  worker.join();
  EXPECT_EQ(ran_on, gui_thread);
  EXPECT_EQ(caught, "refused");
}

TEST(QueuedHandOverTest, SynchronizeOnGuiThreadRunsAtOnce) {
  QueuedHandOver gui;
  bool ran = false;
  // Nobody pumps here: a call that was queued would block this thread for good.
  gui.Synchronize([&] { ran = true; });
  EXPECT_TRUE(ran);
}

// While one synchronized call sits in a nested loop (a modal dialog), a posted update runs and a
// second synchronized call waits until the first has returned.
TEST(QueuedHandOverTest, NestedLoopRunsPostsButHoldsSynchronizedCalls) {
  QueuedHandOver gui;
  std::vector<std::string> log;
  std::thread second;
  std::thread poster;
  std::thread first([&] {
    gui.Synchronize([&] {
      log.push_back("first begins");
      second = std::thread([&] { gui.Synchronize([&] { log.push_back("second"); }); });
      // Proves the second call is queued before the post is made, so "posted" has to overtake it.
      gui.PumpUntil([&] { return gui.QueuedCount() == 1; });
      poster = std::thread([&] { gui.Post([&] { log.push_back("posted"); }); });
      gui.PumpUntil([&] { return log.back() == "posted"; });
      log.push_back("first ends");
    });
  });
  // The fourth entry is "second"; joining its thread before that was pumped would hang.
  gui.PumpUntil([&] { return log.size() == 4; });
  first.join();
  second.join();
  poster.join();
  EXPECT_EQ(log, (std::vector<std::string>{"first begins", "posted", "first ends", "second"}));
}

TEST(QueuedHandOverTest, ShutdownReleasesWaitingAndLaterCallers) {
  QueuedHandOver gui;
  bool waiting_released = false;
  bool later_refused = false;
  std::thread holder([&] {
    gui.Synchronize([&] {
      std::thread waiting([&] {
        try {
          gui.Synchronize([] { ADD_FAILURE() << "ran after the shutdown"; });
        } catch (const HandOverClosed&) {
          waiting_released = true;
        }
      });
      gui.PumpUntil([&] { return gui.QueuedCount() == 1; });
      gui.Shutdown();
      // Joining inside the call orders the write of waiting_released before the outer loop reads
      // it.
      waiting.join();
    });
  });
  gui.PumpUntil([&] { return waiting_released; });
  holder.join();
  std::thread later([&] {
    try {
      gui.Synchronize([] {});
    } catch (const HandOverClosed&) {
      later_refused = true;
    }
  });
  later.join();
  EXPECT_TRUE(later_refused);
  bool posted_ran = false;
  gui.Post([&] { posted_ran = true; });
  // A post after the shutdown is dropped without an exception, unlike Synchronize.
  EXPECT_EQ(gui.PumpPending(), 0);
  EXPECT_FALSE(posted_ran);
}

}  // namespace
}  // namespace ionlog

#include "device/ui/qt_hand_over.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "support/qt_test_util.h"

namespace ionlog {
namespace {

using testing::PumpUntil;

using ::testing::ElementsAre;

// A record of what ran, written on the GUI thread and read there.
struct Trace {
  std::vector<std::string> entries;
  void Add(std::string entry) { entries.push_back(std::move(entry)); }
};

class QtHandOverTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

  // A worker thread; `finished` counts workers that have returned.
  void Spawn(std::function<void()> body) {
    threads_.emplace_back([this, body = std::move(body)] {
      body();
      finished_.fetch_add(1);
    });
  }

  std::vector<std::thread> threads_;
  std::atomic<int> finished_{0};
};

TEST_F(QtHandOverTest, SynchronizedCallRunsOnTheGuiThreadAndTheWorkerWaitsForIt) {
  QtHandOver gui;
  QThread* gui_thread = QThread::currentThread();
  std::atomic<bool> on_gui_thread{false};
  int value = 0;  // written on the GUI thread, read by the worker after Synchronize returned
  std::atomic<int> seen{-1};
  Spawn([&] {
    gui.Synchronize([&] {
      on_gui_thread = QThread::currentThread() == gui_thread;
      value = 42;
    });
    seen = value;
  });
  PumpUntil([&] { return finished_ == 1; });
  EXPECT_TRUE(on_gui_thread);
  EXPECT_EQ(seen, 42);
}

TEST_F(QtHandOverTest, AnErrorThrownOnTheGuiThreadIsThrownAgainInTheWorker) {
  QtHandOver gui;
  std::string caught;
  Spawn([&] {
    try {
      gui.Synchronize([] { throw Error("Field not found: NOTE"); });
    } catch (const Error& error) {
      caught = error.what();
    }
  });
  PumpUntil([&] { return finished_ == 1; });
  EXPECT_EQ(caught, "Field not found: NOTE");
  EXPECT_EQ(gui.WaitingCount(), 0u);
}

TEST_F(QtHandOverTest, SynchronizedCallOnTheGuiThreadRunsAtOnce) {
  QtHandOver gui;
  bool ran = false;
  gui.Synchronize([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_THROW(gui.Synchronize([] { throw Error("boom"); }), Error);
}

TEST_F(QtHandOverTest, OneWorkersPostsAndCallsTakeEffectInTheOrderIssued) {
  QtHandOver gui;
  Trace trace;
  Spawn([&] {
    gui.Post([&] { trace.Add("post 1"); });
    gui.Synchronize([&] { trace.Add("sync 1"); });
    gui.Post([&] { trace.Add("post 2"); });
    gui.Post([&] { trace.Add("post 3"); });
    gui.Synchronize([&] { trace.Add("sync 2"); });
    gui.Post([&] { trace.Add("post 4"); });
  });
  PumpUntil([&] { return finished_ == 1 && trace.entries.size() == 6; });
  EXPECT_THAT(trace.entries,
              ElementsAre("post 1", "sync 1", "post 2", "post 3", "sync 2", "post 4"));
}

// The mode dialog's case: one synchronized call sits in a nested event loop. Posted tasks go on
// running inside it; synchronized calls that arrive meanwhile wait, and then run one at a time in
// the order they arrived, only after the running one has returned.
TEST_F(QtHandOverTest, CallsArrivingDuringANestedLoopWaitAndThenRunInOrder) {
  QtHandOver gui;
  Trace trace;
  std::atomic<bool> first_returned{false};
  Spawn([&] {
    gui.Synchronize([&] {
      trace.Add("dialog opened");
      Spawn([&] {
        gui.Post([&] { trace.Add("fill from B"); });
        gui.Synchronize([&] { trace.Add("repaint B"); });
      });
      // Inside the dialog: the fill shows up while B's repaint waits.
      PumpUntil([&] { return gui.WaitingCount() == 1; });
      EXPECT_THAT(trace.entries, ElementsAre("dialog opened", "fill from B"));
      EXPECT_TRUE(gui.SynchronizedCallRunning());
      Spawn([&] { gui.Synchronize([&] { trace.Add("repaint C"); }); });
      PumpUntil([&] { return gui.WaitingCount() == 2; });
      EXPECT_EQ(trace.entries.size(), 2u);
      trace.Add("dialog closed");
    });
    first_returned = true;
  });
  PumpUntil([&] { return finished_ == 3; });
  EXPECT_TRUE(first_returned);
  EXPECT_THAT(trace.entries, ElementsAre("dialog opened", "fill from B", "dialog closed",
                                         "repaint B", "repaint C"));
  EXPECT_FALSE(gui.SynchronizedCallRunning());
}

// Closing the window with workers alive: the waiting callers are released with an error, the
// running call completes normally, and nothing runs afterwards.
TEST_F(QtHandOverTest, ShutdownReleasesWaitingCallersAndDropsLaterWork) {
  auto gui = std::make_unique<QtHandOver>();
  std::atomic<bool> first_completed{false};
  std::atomic<int> closed{0};
  bool late_ran = false;
  auto try_call = [&](const GuiHandOver::Task& task) {
    try {
      gui->Synchronize(task);
    } catch (const HandOverClosed&) {
      ++closed;
    }
  };
  Spawn([&] {
    gui->Synchronize([&] {
      Spawn([&] { try_call([&] { late_ran = true; }); });
      PumpUntil([&] { return gui->WaitingCount() == 1; });
      gui->Shutdown();
      PumpUntil([&] { return closed == 1; });
    });
    first_completed = true;
    gui->Post([&] { late_ran = true; });
    try_call([&] { late_ran = true; });
  });
  PumpUntil([&] { return finished_ == 2; });
  EXPECT_TRUE(first_completed);
  EXPECT_EQ(closed, 2);
  EXPECT_THROW(gui->Synchronize([&] { late_ran = true; }), HandOverClosed);
  QCoreApplication::processEvents();
  EXPECT_FALSE(late_ran);
  gui.reset();
  QCoreApplication::processEvents();
  EXPECT_FALSE(late_ran);
}

}  // namespace
}  // namespace ionlog

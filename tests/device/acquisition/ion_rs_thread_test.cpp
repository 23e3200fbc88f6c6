#include "device/acquisition/ion_rs_thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "device/acquisition/gui_hand_over.h"
#include "device/acquisition/shared_port.h"
#include "device/transport/simulated_meter.h"
#include "worker_test_util.h"

namespace ionlog {
namespace {

using namespace std::chrono_literals;
using testing::HookedPort;
using testing::RecordingEvents;

// A wait for the ready pulse that fails on its 50th poll has slept 49 times, 20 ms each.
constexpr Clock::Duration kFailedWait = 49 * 20ms;

// The test thread is the GUI thread: it pumps the hand-over while it waits for the worker.
class IonRSThreadTest : public ::testing::Test {
 protected:
  IonRSThreadTest()
      : meter_(std::make_shared<SimulatedMeter>(clock_)),
        hooked_(std::make_shared<HookedPort>(meter_)),
        port_([this](const std::string&) -> std::shared_ptr<SerialPort> { return hooked_; }) {}

  ~IonRSThreadTest() override {
    for (auto& worker : workers_) StopAndWait(*worker);
  }

  TIonRSThread& Start(std::uint32_t command, bool suspended = true, const std::string& name = "SIM",
                      std::int32_t baud_rate = 9600) {
    WorkerEnvironment environment;
    environment.events = &events_;
    environment.parameter = parameter_;
    environment.hand_over = &gui_;
    environment.port = &port_;
    environment.clock = &clock_;
    environment.now = [] { return LocalDateTime{2024, 6, 1, 12, 30, 0}; };
    environment.state_changed = [this] { gui_.Kick(); };
    workers_.push_back(
        std::make_unique<TIonRSThread>(suspended, command, name, baud_rate, environment));
    return *workers_.back();
  }

  // One timer tick on a waiting measurement worker; returns when it waits again (or has ended).
  void Tick(TIonRSThread& worker) {
    ASSERT_TRUE(worker.IsSuspended());
    clock_.Advance(3s);
    worker.Wake();
    WaitSuspendedOrEnded(worker);
  }

  void WaitSuspendedOrEnded(TIonRSThread& worker) {
    gui_.PumpUntil([&] { return worker.IsSuspended() || worker.Ended(); });
    gui_.PumpPending();  // the lamp updates posted before the suspension
  }

  void WaitEnded(TIonRSThread& worker) {
    gui_.PumpUntil([&] { return worker.Ended() || !worker.Started(); });
  }

  void StopAndWait(TIonRSThread& worker) {
    worker.Stop();
    WaitEnded(worker);
  }

  int Requests(std::uint8_t command) const { return meter_->RequestCount(command); }

  FakeClock clock_;
  std::shared_ptr<SimulatedMeter> meter_;
  std::shared_ptr<HookedPort> hooked_;
  SharedPort port_;
  QueuedHandOver gui_;
  RecordingEvents events_;
  std::uint8_t parameter_ = 0;  // what the mode dialog's lists give a command 3 to 5 worker
  std::vector<std::unique_ptr<TIonRSThread>> workers_;
};

TEST_F(IonRSThreadTest, ConstructionLocksWindowOpensPortAndWaitsForFirstTick) {
  TIonRSThread& worker = Start(kCommandMeasure);
  EXPECT_TRUE(worker.Started());
  EXPECT_TRUE(worker.IsSuspended());
  EXPECT_EQ(events_.events, std::vector<std::string>{"disable"});
  EXPECT_TRUE(meter_->IsOpen());
  EXPECT_EQ(worker.request(), BuildRequest(kCommandMeasure));
  EXPECT_EQ(Requests(kCommandMeasure), 0);
}

// A meter that answers every time gives a reading on every tick: the passes that made an
// exchange add no wait of their own. The baud number is kept but does not reach the line.
TEST_F(IonRSThreadTest, EveryTickGivesARecordWithAMeterThatAnswers) {
  TIonRSThread& worker = Start(kCommandMeasure, true, "SIM", 250000);
  EXPECT_EQ(worker.baud_rate(), 250000);
  std::vector<int> records_after_tick;
  std::vector<int> expected;
  for (int tick = 1; tick <= 20; ++tick) {
    Tick(worker);
    records_after_tick.push_back(static_cast<int>(events_.records.size()));
    expected.push_back(tick);
  }
  EXPECT_EQ(records_after_tick, expected);
  EXPECT_EQ(Requests(kCommandMeasure), 20);
  EXPECT_EQ(events_.Count("busy"), 20);
  EXPECT_EQ(events_.Count("idle"), 20);
  const RecordValues& first = events_.records.front();
  EXPECT_EQ(first.ndev, 1234);
  EXPECT_EQ(first.time, "12:30:00");
  EXPECT_EQ(first.date, "01.06.24");
  EXPECT_TRUE(first.value.has_value());
}

// A meter that never gives a ready pulse costs six failed waits on every tick, then the worker
// waits for the next one: it never spins.
TEST_F(IonRSThreadTest, NoReadyPulseMeansNoRequestAndSixWaitsPerTick) {
  struct Case {
    MeterFault fault;
    Clock::Duration elapsed;  // zero: not fixed by the fault alone
  };
  const Case cases[] = {
      {MeterFault::kDsrNeverOn, 6 * kFailedWait},
      {MeterFault::kDsrStuckOn, 6 * kFailedWait},
      {MeterFault::kShortPulse, Clock::Duration::zero()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    meter_->SetFault(c.fault);
    TIonRSThread& worker = Start(kCommandMeasure);
    for (int tick = 1; tick <= 3; ++tick) {
      SCOPED_TRACE(tick);
      const Clock::TimePoint before = clock_.Now() + 3s;
      Tick(worker);
      EXPECT_TRUE(worker.IsSuspended());
      if (c.elapsed != Clock::Duration::zero()) {
        EXPECT_EQ(clock_.Now() - before, c.elapsed);
      }
    }
    EXPECT_EQ(Requests(kCommandMeasure), 0);
    EXPECT_EQ(events_.Count("busy"), 0);
    EXPECT_TRUE(events_.records.empty());
    StopAndWait(worker);
  }
}

// The count of failed waits starts afresh with every exchange: after a tick whose reading came
// only after some failed waits, a meter that stops signalling still gets six waits on the next
// tick before the worker gives that tick up.
TEST_F(IonRSThreadTest, AnExchangeStartsTheCountOfFailedWaitsAfresh) {
  for (int failed_first : {0, 3, 5}) {
    SCOPED_TRACE(failed_first);
    events_ = RecordingEvents();
    // Ticks on the meter's whole seconds: the pulse that follows the failed waits comes whole.
    clock_.Advance(SimulatedMeter::kPulsePeriod -
                   clock_.Now().time_since_epoch() % SimulatedMeter::kPulsePeriod);
    TIonRSThread& worker = Start(kCommandMeasure);
    Clock::TimePoint tick_start = clock_.Now() + 3s;
    meter_->SetFault(failed_first > 0 ? MeterFault::kDsrNeverOn : MeterFault::kNone);
    hooked_->on_dsr = [&] {
      if (clock_.Now() - tick_start >= failed_first * kFailedWait) {
        meter_->SetFault(MeterFault::kNone);
      }
    };
    Tick(worker);
    hooked_->on_dsr = nullptr;
    ASSERT_EQ(events_.records.size(), 1u);

    meter_->SetFault(MeterFault::kDsrNeverOn);
    tick_start = clock_.Now() + 3s;
    Tick(worker);
    EXPECT_TRUE(worker.IsSuspended());
    EXPECT_EQ(clock_.Now() - tick_start, 6 * kFailedWait);
    EXPECT_EQ(events_.records.size(), 1u);
    StopAndWait(worker);
  }
}

// A reply that fails a test is dropped silently, and the worker waits for the next tick as it
// does after a good reply.
TEST_F(IonRSThreadTest, RejectedReplyGivesNoRecordAndWaitsForNextTick) {
  for (MeterFault fault :
       {MeterFault::kWrongChecksum, MeterFault::kShortReply, MeterFault::kSilent}) {
    SCOPED_TRACE(static_cast<int>(fault));
    meter_->SetFault(fault);
    const int requests = Requests(kCommandMeasure);
    events_.events.clear();
    TIonRSThread& worker = Start(kCommandMeasure);
    Tick(worker);
    EXPECT_TRUE(worker.IsSuspended());
    EXPECT_EQ(Requests(kCommandMeasure), requests + 1);
    EXPECT_TRUE(events_.records.empty());
    EXPECT_EQ(events_.events, (std::vector<std::string>{"disable", "busy", "idle"}));
    Tick(worker);
    EXPECT_EQ(Requests(kCommandMeasure), requests + 2);
    StopAndWait(worker);
  }
}

TEST_F(IonRSThreadTest, StopWhileSuspendedEndsWithoutExchange) {
  TIonRSThread& worker = Start(kCommandMeasure);
  Tick(worker);
  StopAndWait(worker);
  EXPECT_EQ(Requests(kCommandMeasure), 1);
  EXPECT_EQ(events_.events,
            (std::vector<std::string>{"disable", "busy", "idle", "append", "enable", "ended"}));
  EXPECT_EQ(events_.errors.back(), nullptr);
  EXPECT_FALSE(port_.Exists());
  EXPECT_FALSE(meter_->IsOpen());
  EXPECT_TRUE(worker.Ended());
  worker.Wake();  // an ended worker ignores it
  EXPECT_FALSE(worker.IsSuspended());
}

TEST_F(IonRSThreadTest, StopBeforeFirstTickEndsWithoutExchange) {
  TIonRSThread& worker = Start(kCommandMeasure);
  StopAndWait(worker);
  EXPECT_EQ(Requests(kCommandMeasure), 0);
  EXPECT_EQ(events_.events, (std::vector<std::string>{"disable", "enable", "ended"}));
}

// One Stop during an exchange suffices: the exchange completes (or its start-byte search ends at
// once), no further suspension happens, and the window is unlocked once.
TEST_F(IonRSThreadTest, StopDuringExchange) {
  struct Case {
    const char* when;
    std::size_t records;
  };
  for (const Case& c : {Case{"write", 0}, Case{"body", 1}}) {
    SCOPED_TRACE(c.when);
    events_ = RecordingEvents();
    const int requests = Requests(kCommandMeasure);
    TIonRSThread& worker = Start(kCommandMeasure);
    std::function<void()> stop = [&worker] { worker.Stop(); };
    hooked_->on_write = std::string(c.when) == "write" ? stop : nullptr;
    hooked_->on_body_read = std::string(c.when) == "body" ? stop : nullptr;
    worker.Wake();
    WaitEnded(worker);
    hooked_->on_write = nullptr;
    hooked_->on_body_read = nullptr;
    EXPECT_EQ(events_.records.size(), c.records);
    EXPECT_EQ(Requests(kCommandMeasure), requests + 1);
    EXPECT_EQ(events_.Count("enable"), 1);
    EXPECT_EQ(events_.Count("busy"), 1);
    EXPECT_EQ(events_.Count("idle"), 1);
    EXPECT_FALSE(port_.Exists());
  }
}

TEST_F(IonRSThreadTest, TickWhileBusyIsDropped) {
  TIonRSThread& worker = Start(kCommandMeasure);
  hooked_->on_write = [&worker] { worker.Wake(); };
  Tick(worker);
  hooked_->on_write = nullptr;
  EXPECT_TRUE(worker.IsSuspended());
  EXPECT_EQ(Requests(kCommandMeasure), 1);
  EXPECT_EQ(events_.records.size(), 1u);
}

TEST_F(IonRSThreadTest, PortThatCannotBeOpenedShowsErrorAndQuits) {
  for (const char* name : {"", "gone"}) {
    SCOPED_TRACE(name);
    events_ = RecordingEvents();
    meter_->SetFault(std::string(name).empty() ? MeterFault::kNone : MeterFault::kVanished);
    TIonRSThread& worker = Start(kCommandMeasure, true, name);
    EXPECT_FALSE(worker.Started());
    EXPECT_EQ(events_.events, (std::vector<std::string>{"disable", "message Error 10.12", "quit"}));
    EXPECT_FALSE(port_.Exists());
    worker.Wake();
    worker.Stop();
    EXPECT_FALSE(worker.IsSuspended());
  }
}

TEST_F(IonRSThreadTest, LineThatCannotBeSetUpUnlocksWindowAndReleasesPort) {
  meter_->SetFault(MeterFault::kConfigureFails);
  TIonRSThread& failed = Start(kCommandMeasure);
  EXPECT_FALSE(failed.Started());
  EXPECT_EQ(failed.status_text(), "BaudRate Error");
  EXPECT_EQ(events_.events, (std::vector<std::string>{"disable", "status BaudRate Error",
                                                      "message Не могу открыть SIM", "enable"}));
  EXPECT_FALSE(port_.Exists());
  EXPECT_FALSE(meter_->IsOpen());

  // The next Start opens the same port afresh.
  meter_->SetFault(MeterFault::kNone);
  TIonRSThread& next = Start(kCommandMeasure);
  EXPECT_TRUE(next.Started());
  EXPECT_TRUE(meter_->IsOpen());
  Tick(next);
  EXPECT_EQ(events_.records.size(), 1u);
}

// A log table that refuses the append ends the worker; the window learns why.
TEST_F(IonRSThreadTest, ErrorInsideThreadIsReportedToWindow) {
  events_.on_append = [](const RecordValues&) { throw Error("Field NOTE not found"); };
  TIonRSThread& worker = Start(kCommandMeasure);
  worker.Wake();
  WaitEnded(worker);
  ASSERT_EQ(events_.errors.size(), 1u);
  ASSERT_NE(events_.errors[0], nullptr);
  try {
    std::rethrow_exception(events_.errors[0]);
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "Field NOTE not found");
  }
  EXPECT_EQ(events_.Count("enable"), 1);
  EXPECT_FALSE(port_.Exists());
}

// An unplugged adapter makes the exchanges fail silently; once it is back, the worker opens the
// same name again and logging resumes.
TEST_F(IonRSThreadTest, UnplugAndReplug) {
  TIonRSThread& worker = Start(kCommandMeasure);
  Tick(worker);
  ASSERT_EQ(events_.records.size(), 1u);

  meter_->SetFault(MeterFault::kVanished);
  Tick(worker);
  Tick(worker);
  EXPECT_TRUE(worker.IsSuspended());
  EXPECT_EQ(events_.records.size(), 1u);
  EXPECT_EQ(Requests(kCommandMeasure), 1);

  meter_->SetFault(MeterFault::kNone);
  Tick(worker);
  EXPECT_EQ(events_.records.size(), 2u);
  EXPECT_TRUE(meter_->IsOpen());
  EXPECT_TRUE(events_.errors.empty());
}

TEST_F(IonRSThreadTest, ModeCommandFillsAndShowsDialogThenEnds) {
  bool port_open_while_shown = false;
  events_.on_show = [&] { port_open_while_shown = meter_->IsOpen(); };
  TIonRSThread& worker = Start(kCommandReadConfiguration, false);
  WaitEnded(worker);
  EXPECT_EQ(events_.events, (std::vector<std::string>{"disable", "busy", "idle", "fill", "show",
                                                      "enable", "ended"}));
  ASSERT_EQ(events_.fills.size(), 1u);
  EXPECT_EQ(events_.fills[0].size(), kConfigurationBodyLength);
  EXPECT_EQ(events_.fills[0][BodyOffset(kConfigurationModeCountOffset)], 4);
  EXPECT_TRUE(port_open_while_shown);
  EXPECT_FALSE(meter_->IsOpen());
}

TEST_F(IonRSThreadTest, ModeCommandDropsConfigurationThatFailsContentTests) {
  for (MeterFault fault : {MeterFault::kConfigCountZero, MeterFault::kConfigPositionPastEnd,
                           MeterFault::kConfigChannelZero, MeterFault::kConfigChannelSix}) {
    SCOPED_TRACE(static_cast<int>(fault));
    events_ = RecordingEvents();
    meter_->SetFault(fault);
    const int requests = Requests(kCommandReadConfiguration);
    TIonRSThread& worker = Start(kCommandReadConfiguration, false);
    WaitEnded(worker);
    EXPECT_EQ(Requests(kCommandReadConfiguration), requests + 1);
    EXPECT_EQ(events_.events,
              (std::vector<std::string>{"disable", "busy", "idle", "enable", "ended"}));
  }
}

TEST_F(IonRSThreadTest, ModeCommandGivesUpAfterSixPasses) {
  meter_->SetFault(MeterFault::kSilent);
  TIonRSThread& worker = Start(kCommandReadConfiguration, false);
  WaitEnded(worker);
  EXPECT_EQ(Requests(kCommandReadConfiguration), 6);
  EXPECT_EQ(events_.Count("show"), 0);
  EXPECT_EQ(events_.Count("enable"), 1);
}

// A worker that gives up without a set-up says why, once, before its end: no answer within its
// six passes, or an answer out of range. A meter that answers, a stop, and a select worker that
// finds no port say nothing.
TEST_F(IonRSThreadTest, ModeCommandWithoutASetUpSaysWhy) {
  using Reason = NoConfigurationReason;
  using Reports = std::vector<std::pair<std::uint32_t, Reason>>;
  const struct {
    MeterFault fault;
    Reports reports;
  } cases[] = {
      {MeterFault::kNone, {}},
      {MeterFault::kSilent, {{kCommandReadConfiguration, Reason::kNoReply}}},
      {MeterFault::kDsrNeverOn, {{kCommandReadConfiguration, Reason::kNoReply}}},
      {MeterFault::kWrongChecksum, {{kCommandReadConfiguration, Reason::kNoReply}}},
      {MeterFault::kConfigCountZero, {{kCommandReadConfiguration, Reason::kOutOfRange}}},
      {MeterFault::kConfigChannelSix, {{kCommandReadConfiguration, Reason::kOutOfRange}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    events_ = RecordingEvents();
    meter_->SetFault(c.fault);
    WaitEnded(Start(kCommandReadConfiguration, false));
    EXPECT_EQ(events_.no_configuration, c.reports);
    EXPECT_EQ(events_.Count("show"), c.fault == MeterFault::kNone ? 1 : 0);
  }

  // Asked to stop during its sixth and last pass: it was stopped, not left unanswered.
  events_ = RecordingEvents();
  meter_->SetFault(MeterFault::kSilent);
  TIonRSThread& stopped = Start(kCommandReadConfiguration, true);
  const int requests = Requests(kCommandReadConfiguration);
  hooked_->on_write = [&] {
    if (Requests(kCommandReadConfiguration) == requests + 6) stopped.Stop();
  };
  stopped.Wake();
  WaitEnded(stopped);
  hooked_->on_write = nullptr;
  EXPECT_EQ(Requests(kCommandReadConfiguration), requests + 6);
  EXPECT_TRUE(events_.no_configuration.empty());

  WaitEnded(Start(kCommandSelectUnit, false));
  EXPECT_TRUE(events_.no_configuration.empty());
}

// A change made in the open dialog that the meter does not answer is reported with its command.
TEST_F(IonRSThreadTest, SelectCommandThatGetsNoAnswerSaysSo) {
  events_.on_show = [&] {
    meter_->SetFault(MeterFault::kSilent);
    parameter_ = 3;
    Start(kCommandSelectChannel, false);
    // A worker that gives up releases the port; its posted reports are taken in meanwhile.
    gui_.PumpUntil([&] { return !port_.Exists(); });
    gui_.PumpPending();
  };
  WaitEnded(Start(kCommandReadConfiguration, false));
  for (auto& worker : workers_) WaitEnded(*worker);
  EXPECT_EQ(events_.no_configuration,
            (std::vector<std::pair<std::uint32_t, NoConfigurationReason>>{
                {kCommandSelectChannel, NoConfigurationReason::kNoReply}}));
  EXPECT_EQ(Requests(kCommandSelectChannel), 6);
}

TEST_F(IonRSThreadTest, SelectCommandWithoutPortEndsAtOnce) {
  TIonRSThread& worker = Start(kCommandSelectUnit, false);
  WaitEnded(worker);
  EXPECT_EQ(Requests(kCommandSelectUnit), 0);
  EXPECT_EQ(events_.events, (std::vector<std::string>{"disable", "enable", "ended"}));
}

// Two changes made in the open dialog: both reach the meter, the dialog is refilled by each
// answer while it is open, the repaints wait until it has been closed, and the port stays open
// until then.
TEST_F(IonRSThreadTest, ChangesFromOpenDialogWaitForItToClose) {
  bool port_open_at_close = false;
  events_.on_show = [&] {
    parameter_ = 2;
    TIonRSThread& mode = Start(kCommandSelectMode, false);
    gui_.PumpUntil([&] { return events_.fills.size() == 2; });
    parameter_ = 3;
    TIonRSThread& channel = Start(kCommandSelectChannel, false);
    gui_.PumpUntil([&] { return events_.fills.size() == 3; });
    EXPECT_FALSE(events_.HasEnded(&mode));
    EXPECT_FALSE(events_.HasEnded(&channel));
    EXPECT_EQ(events_.Count("repaint"), 0);
    port_open_at_close = meter_->IsOpen();
  };
  TIonRSThread& dialog = Start(kCommandReadConfiguration, false);
  WaitEnded(dialog);
  for (auto& worker : workers_) WaitEnded(*worker);
  EXPECT_TRUE(port_open_at_close);
  EXPECT_EQ(Requests(kCommandSelectMode), 1);
  EXPECT_EQ(Requests(kCommandSelectChannel), 1);
  EXPECT_EQ(events_.fills.back()[BodyOffset(kConfigurationModePositionOffset)], 2);
  EXPECT_EQ(events_.fills.back()[BodyOffset(kConfigurationChannelOffset)], 3);
  EXPECT_EQ(events_.Count("repaint"), 2);
  EXPECT_EQ(events_.Count("disable"), 3);
  EXPECT_EQ(events_.Count("enable"), 3);
  EXPECT_FALSE(meter_->IsOpen());
}

}  // namespace
}  // namespace ionlog

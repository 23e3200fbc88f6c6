#include "device/acquisition/meter_silence.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "device/acquisition/gui_hand_over.h"
#include "device/acquisition/ion_rs_thread.h"
#include "device/acquisition/shared_port.h"
#include "device/transport/simulated_meter.h"
#include "platform/clock.h"
#include "worker_test_util.h"

namespace ionlog {
namespace {

using namespace std::chrono_literals;
using Change = MeterSilence::Change;

}  // namespace

void PrintTo(MeterSilence::Change change, std::ostream* out) {
  *out << (change == Change::kNone ? "none" : change == Change::kBegan ? "began" : "ended");
}

namespace {

// What each step of a run tells: "t" a tick, "r" a reading (logged at the step's number).
std::vector<Change> Steps(MeterSilence& silence, const std::string& steps) {
  std::vector<Change> changes;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    changes.push_back(steps[i] == 't' ? silence.Tick() : silence.Reading(std::to_string(i)));
  }
  return changes;
}

TEST(MeterSilence, ThreeTicksWithoutAReadingAreToldAtTheNextTickAndTheNextReadingEndsIt) {
  constexpr Change n = Change::kNone, began = Change::kBegan, ended = Change::kEnded;
  const struct {
    std::string steps;
    std::vector<Change> changes;
  } cases[] = {
      // A meter that answers every tick, or misses two in a row, is never silent: the reading of
      // the third tick comes before the fourth.
      {"trtrtrtrtr", {n, n, n, n, n, n, n, n, n, n}},
      {"trttrtttr", {n, n, n, n, n, n, n, n, n}},
      // From the start: at the fourth tick, the first three having brought nothing; once only,
      // however long it lasts.
      {"tttttttr", {n, n, n, began, n, n, n, ended}},
      // After readings: the count starts again at each reading.
      {"trttttrtr", {n, n, n, n, n, began, ended, n, n}},
      // A second silence is told again.
      {"ttttrttttr", {n, n, n, began, ended, n, n, n, began, ended}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    MeterSilence silence;
    EXPECT_EQ(Steps(silence, c.steps), c.changes);
  }
}

TEST(MeterSilence, KnowsTheLastReadingOfTheRunAndResetForgetsIt) {
  MeterSilence silence;
  EXPECT_EQ(silence.last_reading_time(), std::nullopt);
  Steps(silence, "tttt");
  EXPECT_TRUE(silence.silent());
  EXPECT_EQ(silence.last_reading_time(), std::nullopt);  // silent before any reading
  EXPECT_EQ(silence.Reading("10:15:03"), Change::kEnded);
  EXPECT_FALSE(silence.silent());
  Steps(silence, "tttt");
  EXPECT_TRUE(silence.silent());
  EXPECT_EQ(silence.last_reading_time(), "10:15:03");

  // A new run starts with no reading and the count afresh.
  silence.Reset();
  EXPECT_FALSE(silence.silent());
  EXPECT_EQ(silence.last_reading_time(), std::nullopt);
  EXPECT_EQ(Steps(silence, "ttt"),
            (std::vector<Change>{Change::kNone, Change::kNone, Change::kNone}));
  EXPECT_EQ(silence.Tick(), Change::kBegan);
}

// The real worker on the simulated meter in virtual time, its ticks and readings counted as the
// window and the tool count them: readings every tick, then the meter falls silent (it takes
// the requests and never answers) and later answers again.
class MeterSilenceWorkerTest : public ::testing::Test {
 protected:
  MeterSilenceWorkerTest()
      : meter_(std::make_shared<SimulatedMeter>(clock_)),
        port_([this](const std::string&) -> std::shared_ptr<SerialPort> { return meter_; }) {
    events_.on_append = [this](const RecordValues& values) {
      if (const Change change = silence_.Reading(values.time); change != Change::kNone) {
        changes_.push_back(change);
      }
    };
  }
  ~MeterSilenceWorkerTest() override {
    if (worker_) {
      worker_->Stop();
      gui_.PumpUntil([&] { return worker_->Ended(); });
    }
  }

  void Start() {
    WorkerEnvironment environment;
    environment.events = &events_;
    environment.hand_over = &gui_;
    environment.port = &port_;
    environment.clock = &clock_;
    // The computer's clock moves with the virtual time: seconds since the start as hh:mm:ss.
    environment.now = [this] {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock_.Now() - start_);
      const int s = static_cast<int>(seconds.count());
      return LocalDateTime{2024, 6, 1, 10 + s / 3600, s / 60 % 60, s % 60};
    };
    environment.state_changed = [this] { gui_.Kick(); };
    worker_ = std::make_unique<TIonRSThread>(true, kCommandMeasure, "SIM", 9600, environment);
  }

  // One tick of 3 s: counted, then the worker woken if it waits, and its work taken in.
  void Tick() {
    clock_.Advance(3s);
    if (const Change change = silence_.Tick(); change != Change::kNone) changes_.push_back(change);
    if (worker_->IsSuspended()) worker_->Wake();
    gui_.PumpUntil([&] { return worker_->IsSuspended() || worker_->Ended(); });
    gui_.PumpPending();
  }

  FakeClock clock_;
  const Clock::TimePoint start_ = clock_.Now();
  std::shared_ptr<SimulatedMeter> meter_;
  SharedPort port_;
  QueuedHandOver gui_;
  testing::RecordingEvents events_;
  MeterSilence silence_;
  std::vector<Change> changes_;  // every change but kNone, in order
  std::unique_ptr<TIonRSThread> worker_;
};

TEST_F(MeterSilenceWorkerTest, ASilentMeterIsToldAfterThreeTicksAndItsAnswerEndsIt) {
  Start();
  for (int tick = 1; tick <= 20; ++tick) Tick();
  ASSERT_EQ(events_.records.size(), 20u);
  const std::string last_time = events_.records.back().time;
  EXPECT_NE(last_time, events_.records.front().time);
  EXPECT_TRUE(changes_.empty());  // one reading each tick: never silent

  meter_->SetFault(MeterFault::kSilent);
  for (int tick = 1; tick <= 3; ++tick) Tick();
  EXPECT_TRUE(changes_.empty());
  EXPECT_EQ(meter_->RequestCount(kCommandMeasure), 23);
  Tick();
  EXPECT_EQ(changes_, std::vector<Change>{Change::kBegan});
  EXPECT_EQ(silence_.last_reading_time(), last_time);
  for (int tick = 1; tick <= 5; ++tick) Tick();
  EXPECT_EQ(changes_, std::vector<Change>{Change::kBegan});  // told once
  EXPECT_EQ(meter_->RequestCount(kCommandMeasure), 29);      // asked on every tick meanwhile

  meter_->SetFault(MeterFault::kNone);
  Tick();
  EXPECT_EQ(changes_, (std::vector<Change>{Change::kBegan, Change::kEnded}));
  EXPECT_EQ(events_.records.size(), 21u);
  EXPECT_EQ(silence_.last_reading_time(), events_.records.back().time);
}

// A port on which nothing ever gives a ready pulse: no request is even sent, and the silence is
// told with no reading to name.
TEST_F(MeterSilenceWorkerTest, AMeterThatNeverAnswersIsSilentFromTheStart) {
  meter_->SetFault(MeterFault::kDsrNeverOn);
  Start();
  for (int tick = 1; tick <= 3; ++tick) Tick();
  EXPECT_TRUE(changes_.empty());
  Tick();
  EXPECT_EQ(changes_, std::vector<Change>{Change::kBegan});
  EXPECT_EQ(silence_.last_reading_time(), std::nullopt);
  EXPECT_TRUE(events_.records.empty());
}

}  // namespace
}  // namespace ionlog

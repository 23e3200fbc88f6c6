/*
 * Drives the simulated meter through the fixture's Master and checks what appears on the line: the
 * DSR pulse, the replies, the request and answer counts, and the effect of each injected fault.
 * Time is a FakeClock shared by the meter and the Master, and it moves when a test sleeps or a
 * read times out. An exchange follows a fixed order: wait for a full pulse to end, write one
 * request, read the reply; each further request needs a new pulse. The last test runs the
 * exchanges on a second thread while the faults change.
 */
#include "device/transport/simulated_meter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "device/transport/meter_master.h"
#include "device/protocol/reading.h"

namespace ionlog {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::sys_days;
using testing::kPoll;
using testing::Master;

// The content tests that a configuration reply must pass before it is shown.
bool ConfigurationContentOk(const Master& master) {
  // The body must hold a configuration reply, since the offsets mean nothing in a measurement.
  // Positions count from 0, so position < count keeps the selected mode inside the list.
  const int count = master.At(kConfigurationModeCountOffset);
  const int position = master.At(kConfigurationModePositionOffset);
  const int channel = master.At(kConfigurationChannelOffset);
  return count >= 1 && count <= 44 && position < count && channel >= 1 && channel <= 5;
}

class SimulatedMeterTest : public ::testing::Test {
 protected:
  // The port must be open before it is configured. A failed ASSERT here keeps the test body from
  // running.
  void SetUp() override {
    meter_.Open("SIM");
    ASSERT_TRUE(meter_.Configure());
  }

  // Reads DSR every 20 ms and returns the lengths of the runs of equal states, from the first
  // change on (the first run may be cut).
  std::vector<int> DsrRuns(int polls) {
    std::vector<int> runs;
    bool last = meter_.Dsr();
    int run = 0;
    bool counting = false;
    for (int i = 0; i < polls; ++i) {
      clock_.Sleep(kPoll);
      const bool dsr = meter_.Dsr();
      // A change closes the current run. The first one is dropped, as it began before sampling
      // did, and the run still open at the end is not reported. A line that never changes gives an
      // empty list.
      if (dsr != last) {
        if (counting) runs.push_back(run);
        counting = true;
        run = 0;
        last = dsr;
      }
      // Counts the present sample too, so a new run starts at 1.
      ++run;
    }
    return runs;
  }

  // Members are initialised in this order: meter_ needs clock_, and master_ keeps references to
  // both.
  FakeClock clock_;
  SimulatedMeter meter_{clock_};
  Master master_{meter_, clock_};
};

TEST_F(SimulatedMeterTest, DsrShapeFollowsTheFault) {
  struct Case {
    MeterFault fault;
    std::vector<int> runs;  // on, off, on, off ... within 3 s after the first change
  };
  // In polls of 20 ms, a normal pulse is 400 ms on and 600 ms off. The short one is 200 ms on and
  // 800 ms off, so both repeat every second.
  const Case kCases[] = {
      {MeterFault::kNone, {20, 30, 20, 30, 20}},
      {MeterFault::kShortPulse, {10, 40, 10, 40, 10}},
      {MeterFault::kDsrNeverOn, {}},
      {MeterFault::kDsrStuckOn, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    meter_.SetFault(c.fault);
    // Start on an off phase, so that the first run seen is a whole pulse.
    while (meter_.Dsr() && c.fault != MeterFault::kDsrStuckOn) clock_.Sleep(kPoll);
    // 150 polls are just enough. In the worst case the off phase takes 30 of them and the five
    // runs 20 + 30 + 20 + 30 + 20 = 120; with short pulses it is 40 + 110.
    std::vector<int> runs = DsrRuns(150);
    // Extra runs are cut off before the comparison, while missing ones still make it fail.
    if (runs.size() > c.runs.size()) runs.resize(c.runs.size());
    EXPECT_EQ(runs, c.runs);
  }
  // A constant line has no runs to compare, so its level is checked here. The new fault shows at
  // once, without a step of the clock.
  meter_.SetFault(MeterFault::kDsrStuckOn);
  EXPECT_TRUE(meter_.Dsr());
  meter_.SetFault(MeterFault::kDsrNeverOn);
  EXPECT_FALSE(meter_.Dsr());
}

TEST_F(SimulatedMeterTest, AnswersAMeasurementAfterThePulse) {
  meter_.SetConfiguration({.factory_number = 4321,
                           .modes = {1, 2, 14, 43},
                           .mode_position = 2,
                           .unit = 5,
                           .channel = 3});
  // Set to the last second of 2024, so the one-second step below carries the meter's clock through
  // every field up to the year.
  meter_.SetMeterTime(sys_days{std::chrono::year{2024} / 12 / 31} + std::chrono::hours{23} +
                      std::chrono::minutes{59} + seconds{59});
  clock_.Advance(seconds{1});
  ASSERT_TRUE(master_.WaitReadyPulse());
  // Taken just before the exchange. A complete reply costs no time on the fake clock, so the reply
  // carries this same second.
  const auto meter_time = meter_.MeterTime();
  ASSERT_EQ(master_.Exchange(kCommandMeasure), kMeasurementBodyLength);
  ASSERT_TRUE(IsValidReply(kCommandMeasure, master_.body(), kMeasurementBodyLength));

  const MeterReading reading = DecodeMeasurement(master_.body());
  EXPECT_EQ(reading.device_number, 4321);
  // Position 2 of the list {1, 2, 14, 43}.
  EXPECT_EQ(reading.mode, 14);
  EXPECT_EQ(reading.channel, 3);
  EXPECT_EQ(reading.unit, 5);
  EXPECT_NEAR(reading.value, 7.0f, 0.5f);
  EXPECT_NEAR(reading.temperature, 22.0f, 1.0f);
  // The meter's clock ran on from the time set: over the new year, less than 3 s later.
  const auto seconds_past = (meter_time - sys_days{std::chrono::year{2025} / 1 / 1}).count();
  // Besides checking the elapsed time, these bounds make the cast to uint8_t below exact.
  ASSERT_GE(seconds_past, 0);
  ASSERT_LT(seconds_past, 3);
  EXPECT_EQ(reading.clock, (MeterClock{.hour = 0,
                                       .minute = 0,
                                       .second = static_cast<std::uint8_t>(seconds_past),
                                       .day = 1,
                                       .month = 1,
                                       .year = 25}));
  EXPECT_TRUE(IsValidMeterClock(reading.clock));
  EXPECT_EQ(meter_.RequestCount(kCommandMeasure), 1);
  EXPECT_EQ(meter_.AnswerCount(), 1);
}

TEST_F(SimulatedMeterTest, ReadingsDriftWithinRangeAndRepeatForTheSameSeed) {
  FakeClock other_clock;
  // This meter gets seed 1 explicitly and the fixture's meter gets none, so equal readings also
  // show that the default behaves like 1. Each has its own clock, and the loop gives both the same
  // number of pulses and requests.
  SimulatedMeter other(other_clock, 1);
  other.Open("SIM");
  Master other_master(other, other_clock);
  std::vector<float> values;
  for (int i = 0; i < 40; ++i) {
    std::size_t received = 0;
    std::size_t other_received = 0;
    ASSERT_TRUE(master_.PulseAndExchange(kCommandMeasure, 0, received));
    ASSERT_TRUE(other_master.PulseAndExchange(kCommandMeasure, 0, other_received));
    ASSERT_TRUE(IsValidReply(kCommandMeasure, master_.body(), received));
    const MeterReading reading = DecodeMeasurement(master_.body());
    const MeterReading same = DecodeMeasurement(other_master.body());
    EXPECT_GE(reading.value, 6.5f);
    EXPECT_LE(reading.value, 7.5f);
    EXPECT_GE(reading.temperature, 21.0f);
    EXPECT_LE(reading.temperature, 23.0f);
    EXPECT_EQ(reading.value, same.value);
    EXPECT_EQ(reading.temperature, same.temperature);
    values.push_back(reading.value);
  }
  // std::unique removes only adjacent duplicates, so the values are sorted first. More than 5
  // distinct values in 40 readings show that they do drift.
  std::sort(values.begin(), values.end());
  EXPECT_GT(std::unique(values.begin(), values.end()) - values.begin(), 5);
}

TEST_F(SimulatedMeterTest, ConfigurationFollowsTheSelectCommands) {
  std::size_t received = 0;
  ASSERT_TRUE(master_.PulseAndExchange(kCommandReadConfiguration, 0, received));
  ASSERT_TRUE(IsValidReply(kCommandReadConfiguration, master_.body(), received));
  // The factory number is sent low byte first: 1234 is 0x04D2, so 0xD2 and then 0x04.
  EXPECT_EQ(master_.At(kConfigurationFactoryNumberOffset), 1234 & 0xFF);
  EXPECT_EQ(master_.At(kConfigurationFactoryNumberOffset + 1), 1234 >> 8);
  EXPECT_EQ(master_.At(kConfigurationChannelOffset), 1);
  EXPECT_EQ(master_.At(kConfigurationUnitOffset), 1);
  EXPECT_EQ(master_.At(kConfigurationModePositionOffset), 0);
  EXPECT_EQ(master_.At(kConfigurationModeCountOffset), 4);
  // Five bytes are taken for four modes, to show that the slot after the list is 0.
  const auto list = master_.body().subspan(BodyOffset(kConfigurationModeListOffset), 5);
  EXPECT_EQ(std::vector<std::uint8_t>(list.begin(), list.end()),
            (std::vector<std::uint8_t>{1, 2, 14, 43, 0}));

  // The cases build on each other, so each row lists the whole state after its command. A
  // parameter out of range (mode position 4 of 4, unit 17, channel 0 or 6) changes nothing, yet it
  // is still answered with a valid reply.
  struct Case {
    std::uint8_t command;
    std::uint8_t parameter;
    std::uint8_t position, unit, channel;  // expected afterwards
  };
  const Case kCases[] = {
      {kCommandSelectMode, 3, 3, 1, 1},     {kCommandSelectMode, 4, 3, 1, 1},  // past the list
      {kCommandSelectUnit, 16, 3, 16, 1},   {kCommandSelectUnit, 17, 3, 16, 1},
      {kCommandSelectChannel, 5, 3, 16, 5}, {kCommandSelectChannel, 0, 3, 16, 5},
      {kCommandSelectChannel, 6, 3, 16, 5}, {kCommandSelectChannel, 2, 3, 16, 2},
      {kCommandSelectMode, 0, 0, 16, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << int{c.command} << " " << int{c.parameter});
    ASSERT_TRUE(master_.PulseAndExchange(c.command, c.parameter, received));
    ASSERT_TRUE(IsValidReply(c.command, master_.body(), received));
    EXPECT_EQ(master_.At(kConfigurationModePositionOffset), c.position);
    EXPECT_EQ(master_.At(kConfigurationUnitOffset), c.unit);
    EXPECT_EQ(master_.At(kConfigurationChannelOffset), c.channel);
    EXPECT_TRUE(ConfigurationContentOk(master_));
  }
  EXPECT_EQ(meter_.configuration(), (MeterConfiguration{.factory_number = 1234,
                                                        .modes = {1, 2, 14, 43},
                                                        .mode_position = 0,
                                                        .unit = 16,
                                                        .channel = 2}));
  // The two refused channel numbers count as requests as well.
  EXPECT_EQ(meter_.RequestCount(kCommandSelectChannel), 4);
}

TEST_F(SimulatedMeterTest, AnswersOnlyOneWellFormedRequestPerPulse) {
  const RequestFrame request = BuildRequest(kCommandMeasure);
  // While DSR is on the meter is not ready: counted, not answered.
  while (!meter_.Dsr()) clock_.Sleep(kPoll);
  ASSERT_TRUE(meter_.Write(request));
  EXPECT_EQ(meter_.ReadByte(kPoll), std::nullopt);

  ASSERT_TRUE(master_.WaitReadyPulse());
  // Noise and a request with a broken checksum are skipped; the request after them is answered.
  RequestFrame broken = request;
  // Flipping one bit of the checksum is enough to make the frame invalid.
  broken[kRequestCrcLowOffset] ^= 1;
  std::vector<std::uint8_t> bytes = {0x00, 0x21, 0x7C};
  bytes.insert(bytes.end(), broken.begin(), broken.end());
  bytes.insert(bytes.end(), request.begin(), request.end());
  ASSERT_TRUE(meter_.Write(bytes));
  EXPECT_EQ(meter_.ReadByte(kPoll), kReplyStartByte);
  // Drops the rest of the reply. Otherwise the next ReadByte would return a leftover byte and look
  // like a second answer.
  meter_.Discard();
  // A second request after the same pulse waits in vain.
  ASSERT_TRUE(meter_.Write(request));
  EXPECT_EQ(meter_.ReadByte(kPoll), std::nullopt);

  // Counted are the request sent during the pulse, the one answered and the one after it. The
  // request with the broken checksum is not counted.
  EXPECT_EQ(meter_.RequestCount(kCommandMeasure), 3);
  EXPECT_EQ(meter_.AnswerCount(), 1);
}

TEST_F(SimulatedMeterTest, WaitingForNothingLetsTheTimeOutPassOnTheClock) {
  const auto start = clock_.Now();
  EXPECT_EQ(meter_.ReadByte(kPoll), std::nullopt);
  // A read that gets nothing uses up its whole timeout, no more and no less.
  EXPECT_EQ(clock_.Now() - start, kPoll);

  std::size_t received = 0;
  meter_.SetFault(MeterFault::kShortReply);
  ASSERT_TRUE(master_.PulseAndExchange(kCommandMeasure, 0, received));
  EXPECT_EQ(received, kMeasurementBodyLength - 1);
  // A whole reply is taken without waiting.
  meter_.SetFault(MeterFault::kNone);
  ASSERT_TRUE(master_.WaitReadyPulse());
  const auto before = clock_.Now();
  EXPECT_EQ(master_.Exchange(kCommandMeasure), kMeasurementBodyLength);
  EXPECT_EQ(clock_.Now(), before);
}

TEST_F(SimulatedMeterTest, FaultsShowOnTheLine) {
  struct Case {
    MeterFault fault;
    std::uint8_t command;
    bool pulse;
    std::size_t received;
    bool valid;
    bool content_ok;  // commands 2 to 5 only
  };
  constexpr std::size_t kM = kMeasurementBodyLength;
  constexpr std::size_t kC = kConfigurationBodyLength;
  const Case kCases[] = {
      {MeterFault::kNone, 1, true, kM, true, false},
      {MeterFault::kNone, 2, true, kC, true, true},
      {MeterFault::kSilent, 1, true, 0, false, false},
      {MeterFault::kDsrNeverOn, 1, false, 0, false, false},
      {MeterFault::kDsrStuckOn, 1, false, 0, false, false},
      {MeterFault::kShortPulse, 1, false, 0, false, false},
      {MeterFault::kWrongChecksum, 1, true, kM, false, false},
      {MeterFault::kWrongChecksum, 4, true, kC, false, true},
      {MeterFault::kShortReply, 1, true, kM - 1, false, false},
      {MeterFault::kShortReply, 2, true, kC - 1, false, true},
      {MeterFault::kConfigCountZero, 2, true, kC, true, false},
      {MeterFault::kConfigPositionPastEnd, 2, true, kC, true, false},
      {MeterFault::kConfigChannelZero, 2, true, kC, true, false},
      {MeterFault::kConfigChannelSix, 5, true, kC, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    meter_.SetFault(c.fault);
    // Begin between pulses, so that a pulse cut short by the switch does not count.
    while (c.fault != MeterFault::kDsrStuckOn && meter_.Dsr()) clock_.Sleep(kPoll);
    const int requests = meter_.RequestCount(c.command);
    std::size_t received = 0;
    EXPECT_EQ(master_.PulseAndExchange(c.command, c.command == 5 ? 1 : 0, received), c.pulse);
    EXPECT_EQ(received, c.received);
    EXPECT_EQ(IsValidReply(c.command, master_.body(), received), c.valid);
    if (c.command != 1 && c.received > 0) {
      EXPECT_EQ(ConfigurationContentOk(master_), c.content_ok);
    }
    // A silent meter still counts the request it leaves unanswered. Without an accepted pulse
    // nothing was written, so the count stays.
    EXPECT_EQ(meter_.RequestCount(c.command), requests + (c.pulse ? 1 : 0));
  }
}

// The failure lasts as long as the fault is set; the port need not be reopened.
TEST_F(SimulatedMeterTest, ConfigureCanFail) {
  meter_.SetFault(MeterFault::kConfigureFails);
  EXPECT_FALSE(meter_.Configure());
  meter_.SetFault(MeterFault::kNone);
  EXPECT_TRUE(meter_.Configure());
}

TEST_F(SimulatedMeterTest, AVanishedPortStaysGoneUntilReopenedAfterReplugging) {
  meter_.SetFault(MeterFault::kVanished);
  std::array<std::uint8_t, 4> buffer{};
  EXPECT_THROW(meter_.Dsr(), PortGoneError);
  EXPECT_THROW(meter_.Discard(), PortGoneError);
  EXPECT_THROW(meter_.Write(BuildRequest(kCommandMeasure)), PortGoneError);
  EXPECT_THROW(meter_.ReadByte(kPoll), PortGoneError);
  EXPECT_THROW(meter_.Read(buffer, kPoll), PortGoneError);

  meter_.SetFault(MeterFault::kNone);  // plugged in again: the old handle stays dead
  EXPECT_THROW(meter_.Dsr(), PortGoneError);
  // Closing works on the dead handle and has to come before the port can be opened again.
  meter_.Close();
  EXPECT_FALSE(meter_.IsOpen());

  meter_.SetFault(MeterFault::kVanished);
  // A try block is used instead of EXPECT_THROW because the message is checked too. ADD_FAILURE
  // reports the case where Open returns normally.
  try {
    meter_.Open("SIM");
    ADD_FAILURE() << "opened while unplugged";
  } catch (const PortOpenError& error) {
    EXPECT_STREQ(error.what(), "Error 10.12");
  }
  EXPECT_FALSE(meter_.IsOpen());

  meter_.SetFault(MeterFault::kNone);
  // Only a new Open after the fault has cleared brings the line back.
  meter_.Open("SIM");
  std::size_t received = 0;
  ASSERT_TRUE(master_.PulseAndExchange(kCommandMeasure, 0, received));
  EXPECT_TRUE(IsValidReply(kCommandMeasure, master_.body(), received));
}

TEST(SimulatedMeterOpenTest, ClosedPortIsUnusableAndEmptyNameIsRefused) {
  FakeClock clock;
  SimulatedMeter meter(clock);
  EXPECT_THROW(meter.Dsr(), Error);
  EXPECT_THROW(meter.Open(""), PortOpenError);
  EXPECT_FALSE(meter.IsOpen());
  MeterConfiguration too_many;
  // 45 modes are one more than the longest list of 44. The configuration is refused even though
  // the port is closed.
  too_many.modes.assign(45, 1);
  EXPECT_THROW(meter.SetConfiguration(too_many), std::invalid_argument);
}

TEST_F(SimulatedMeterTest, ServesAWorkerThreadWhileFaultsChange) {
  constexpr int kExchanges = 60;
  // Atomic because the worker writes it while this thread polls it. The plain counters are read
  // here only after join(), which makes the worker's writes visible.
  std::atomic<bool> done = false;
  int pulses = 0;
  int valid = 0;
  std::thread worker([&] {
    for (int i = 0; i < kExchanges; ++i) {
      std::size_t received = 0;
      if (master_.PulseAndExchange(kCommandMeasure, 0, received)) ++pulses;
      // received is 0 when no pulse came, so the previous reply still in the Master's buffer is
      // not counted twice.
      if (IsValidReply(kCommandMeasure, master_.body(), received)) ++valid;
    }
    done = true;
  });
  // kVanished must stay out of this list: the worker's calls would throw PortGoneError, and an
  // exception leaving a thread function ends the program.
  const MeterFault kFaults[] = {MeterFault::kSilent, MeterFault::kWrongChecksum,
                                MeterFault::kShortPulse, MeterFault::kNone,
                                MeterFault::kShortReply};
  for (int i = 0; !done; ++i) {
    meter_.SetFault(kFaults[i % 5]);
    std::this_thread::yield();
  }
  worker.join();
  // Every request that followed a pulse reached the meter, and no reply was taken apart.
  EXPECT_EQ(meter_.RequestCount(kCommandMeasure), pulses);
  // Only an upper bound can be checked, because which fault meets which exchange depends on the
  // scheduling of the threads.
  EXPECT_LE(valid, meter_.AnswerCount());

  meter_.SetFault(MeterFault::kNone);
  while (meter_.Dsr()) clock_.Sleep(kPoll);  // a pulse cut short by the last switch
  // With the faults over, one ordinary exchange shows that the switching left the meter in working
  // order.
  std::size_t received = 0;
  ASSERT_TRUE(master_.PulseAndExchange(kCommandMeasure, 0, received));
  EXPECT_TRUE(IsValidReply(kCommandMeasure, master_.body(), received));
}

}  // namespace
}  // namespace ionlog

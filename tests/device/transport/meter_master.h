#pragma once

// A test's side of the line to the simulated meter: waits for the ready pulse and makes one
// exchange the way the acquisition worker does.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/clock.h"
#include "device/protocol/frame.h"
#include "device/transport/simulated_meter.h"

namespace ionlog::testing {

constexpr std::chrono::milliseconds kPoll{20};

// Talks to the meter the way the acquisition worker does: waits for the ready pulse (DSR on for
// at least 16 polls of 20 ms, then off), then makes one exchange.
class Master {
 public:
  Master(SimulatedMeter& meter, FakeClock& clock) : meter_(meter), clock_(clock) {}

  bool WaitReadyPulse() {
    int polls = 0;
    while (!meter_.Dsr()) {
      if (++polls >= 50) return false;
      clock_.Sleep(kPoll);
    }
    polls = 0;
    while (meter_.Dsr()) {
      if (++polls >= 50) return false;
      clock_.Sleep(kPoll);
    }
    return polls > 15 && !meter_.Dsr();
  }

  // The count of body bytes received (0 without a start byte) into body_.
  std::size_t Exchange(std::uint8_t command, std::uint8_t parameter = 0) {
    meter_.Discard();
    const RequestFrame request = BuildRequest(command, parameter);
    EXPECT_TRUE(meter_.Write(request));
    body_.fill(0);
    bool started = false;
    for (int i = 0; i < 29 && !started; ++i) started = meter_.ReadByte(kPoll) == kReplyStartByte;
    if (!started) return 0;
    return meter_.Read(std::span(body_).first(ReplyBodyLength(command)),
                       std::chrono::milliseconds{250});
  }

  // Waits for a pulse and exchanges; false when no pulse came.
  bool PulseAndExchange(std::uint8_t command, std::uint8_t parameter, std::size_t& received) {
    received = 0;
    if (!WaitReadyPulse()) return false;
    received = Exchange(command, parameter);
    return true;
  }

  std::span<const std::uint8_t> body() const { return body_; }
  std::uint8_t At(std::size_t frame_offset) const { return body_[BodyOffset(frame_offset)]; }

 private:
  SimulatedMeter& meter_;
  FakeClock& clock_;
  std::array<std::uint8_t, kMaxReplyBodyLength> body_{};
};

}  // namespace ionlog::testing

#pragma once

// A meter in software: a SerialPort that answers the meter's protocol, for tests and for the demo
// program's port "SIM".

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "device/protocol/frame.h"
#include "device/transport/serial_port.h"

namespace ionlog {

// The port name under which the demo program and the command-line tool offer the simulated meter.
inline constexpr std::string_view kSimulatedPortName = "SIM";

// A misbehaviour the simulated meter can be switched to.
enum class MeterFault {
  kNone,
  kSilent,                 // receives requests but never answers
  kDsrNeverOn,             // no ready pulse
  kDsrStuckOn,             // DSR on all the time
  kShortPulse,             // pulses of 200 ms, too short to count as ready
  kWrongChecksum,          // replies with a checksum that does not match
  kShortReply,             // replies one body byte short
  kConfigCountZero,        // configuration replies list no modes
  kConfigPositionPastEnd,  // configuration replies give a mode position equal to the count
  kConfigChannelZero,      // configuration replies give channel 0
  kConfigChannelSix,       // configuration replies give channel 6
  kConfigureFails,         // the line cannot be set up
  kVanished,               // unplugged: an open port fails as gone, Open fails until replugged
};

// The meter's set-up, as sent in a configuration reply.
struct MeterConfiguration {
  std::uint16_t factory_number = 1234;
  std::vector<std::uint8_t> modes = {1, 2, 14, 43};  // mode numbers in the meter's order, <= 44
  std::uint8_t mode_position = 0;                    // into `modes`
  std::uint8_t unit = 1;                             // pH, as a meter in the H+ mode shows it
  std::uint8_t channel = 1;
  bool operator==(const MeterConfiguration&) const = default;
};

// The meter shows a ready pulse on DSR, on for kPulseOn and then off until the next one, one
// pulse per kPulsePeriod counted from construction. It answers one well-formed request per pulse,
// written while DSR is off and at most kAnswerWindow after the pulse ended; other requests are
// counted but get no answer. The answer is queued at once: a measurement reply for command 1, a
// configuration reply for commands 2 to 5, after 3, 4 and 5 have changed the mode position (if
// below the count), the unit code (if below 17) or the channel (if 1 to 5).
//
// Readings drift slowly and deterministically (a seeded generator): pH about 7, temperature about
// 22 degrees. By default the value sent is that pH whatever the mode and unit, and every select
// command is taken as sent, which keeps tests of the protocol simple. With plausible readings on
// (the demo program's meter) it behaves like a real meter: selecting a mode switches to one of the
// units that mode offers (UnitsOfMode), a unit the mode does not offer is refused, and the value
// sent is what the mode and unit show for the sample (PlausibleReading). The meter's clock runs
// from a settable date and time with the clock given.
//
// Reading with nothing queued lets the time-out pass on the clock (a FakeClock simply advances)
// and yields nothing. All members are safe to call from several threads, so a test can switch
// faults while a worker talks to the meter.
class SimulatedMeter final : public SerialPort {
 public:
  static constexpr std::chrono::milliseconds kPulsePeriod{1000};
  static constexpr std::chrono::milliseconds kPulseOn{400};
  static constexpr std::chrono::milliseconds kShortPulseOn{200};
  static constexpr std::chrono::milliseconds kAnswerWindow{200};

  explicit SimulatedMeter(Clock& clock, std::uint32_t seed = 1);

  void Open(const std::string& name) override;
  bool Configure() override;
  bool Dsr() override;
  void Discard() override;
  bool Write(std::span<const std::uint8_t> bytes) override;
  std::size_t Read(std::span<std::uint8_t> buffer,
                   std::chrono::milliseconds total_timeout) override;
  void Close() noexcept override;
  bool IsOpen() const override;

  void SetFault(MeterFault fault);
  MeterFault fault() const;

  // Readings and units that fit the mode, as a real meter shows them (off at construction).
  void SetPlausibleReadings(bool on);

  // Throws std::invalid_argument for more than 44 modes.
  void SetConfiguration(const MeterConfiguration& configuration);
  MeterConfiguration configuration() const;

  // The meter's clock shows `time` now and runs on from there.
  void SetMeterTime(std::chrono::sys_seconds time);
  std::chrono::sys_seconds MeterTime() const;

  // Well-formed requests received for a command (1 to 5), answered or not.
  int RequestCount(std::uint8_t command) const;
  // Replies sent so far.
  int AnswerCount() const;

 private:
  // All of these expect mutex_ to be held.
  void RequireUsable() const;
  std::uint8_t CurrentMode() const;
  // Whether the current mode offers the unit (any unit for a mode past the table).
  bool UnitFitsMode(std::uint8_t unit) const;
  bool DsrAt(Clock::TimePoint now) const;
  long long AnswerablePulse(Clock::TimePoint now) const;
  void TakeRequests();
  void Answer(const RequestFrame& request);
  std::vector<std::uint8_t> MeasurementReply();
  std::vector<std::uint8_t> ConfigurationReply() const;
  void FinishReply(std::vector<std::uint8_t>& frame, std::size_t covered,
                   std::size_t crc_high_offset) const;
  std::chrono::sys_seconds MeterTimeAt(Clock::TimePoint now) const;
  std::size_t TakeQueued(std::span<std::uint8_t> buffer);

  Clock& clock_;
  const Clock::TimePoint epoch_;

  mutable std::mutex mutex_;
  bool open_ = false;
  bool gone_ = false;  // the open port has seen the device vanish; stays so until closed
  MeterFault fault_ = MeterFault::kNone;
  bool plausible_ = false;
  MeterConfiguration configuration_;
  std::chrono::sys_seconds time_base_;
  Clock::TimePoint time_base_at_;
  std::minstd_rand random_;
  float value_ = 7.0f;
  float temperature_ = 22.0f;
  std::vector<std::uint8_t> received_;  // request bytes not yet taken
  std::deque<std::uint8_t> queued_;     // reply bytes not yet read
  long long last_answered_pulse_ = -1;
  std::array<int, kLastCommand + 1> request_counts_{};
  int answer_count_ = 0;
};

}  // namespace ionlog

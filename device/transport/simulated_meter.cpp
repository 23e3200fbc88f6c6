/*
 * Plays the meter in memory behind the serial port interface, driven by an injected clock. Write
 * gathers bytes in received_, TakeRequests cuts whole requests out of them, and Answer applies
 * each one and puts the reply in queued_, from which Read takes it. A request is answered only in
 * a short window after a simulated DSR pulse, and at most once per pulse. The public methods lock
 * mutex_, and the private helpers expect it to be held already. The selected fault bends single
 * steps of this path.
 */
#include "device/transport/simulated_meter.h"

#include <algorithm>
#include <stdexcept>

#include "device/protocol/name_tables.h"
#include "device/transport/simulated_readings.h"
#include "platform/byte_order.h"

namespace ionlog {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::sys_seconds;

constexpr std::uint8_t kFillerByte = 0x7C;  // where the meter sends bytes nobody examines

// Rebuilds the request from its command and parameter and compares the whole frame, so the start
// byte and checksum are tested together. The caller must supply kRequestFrameLength bytes. The
// command range tested here also keeps the index into request_counts_ valid.
bool IsWellFormedRequest(std::span<const std::uint8_t> bytes) {
  const std::uint8_t command = bytes[kRequestCommandOffset];
  if (command < kFirstCommand || command > kLastCommand) return false;
  const RequestFrame expected = BuildRequest(command, bytes[kRequestParameterOffset]);
  return std::equal(expected.begin(), expected.end(), bytes.begin());
}

// A step of -range .. +range in 21 equal parts; minstd_rand is defined exactly by the standard, so
// the walk is the same on every platform.
float DriftStep(std::minstd_rand& random, float range) {
  // A remainder of 15 with range 0.01 gives 5 * 0.01 / 10 = 0.005. The cast to int comes before
  // the subtraction because the remainder is unsigned and 3 - 10 would wrap.
  return static_cast<float>(static_cast<int>(random() % 21) - 10) * range / 10.0f;
}

}  // namespace

// The DSR pulses are counted from epoch_, and the meter's clock starts at noon on 1 June 2024.
// time_base_at_ copies epoch_, so epoch_ must be declared before it in the class.
SimulatedMeter::SimulatedMeter(Clock& clock, std::uint32_t seed)
    : clock_(clock),
      epoch_(clock.Now()),
      time_base_(sys_days{std::chrono::year{2024} / 6 / 1} + std::chrono::hours{12}),
      time_base_at_(epoch_),
      random_(seed) {}

void SimulatedMeter::Open(const std::string& name) {
  std::lock_guard lock(mutex_);
  // Cleared before the checks, so a failed Open leaves the port closed and empty. The
  // configuration, the counters and the last answered pulse outlast a reopening.
  open_ = false;
  queued_.clear();
  received_.clear();
  if (name.empty()) throw PortOpenError("no port name");
  if (fault_ == MeterFault::kVanished) throw PortOpenError(name + ": no such device");
  open_ = true;
  gone_ = false;
}

bool SimulatedMeter::Configure() {
  std::lock_guard lock(mutex_);
  RequireUsable();
  return fault_ != MeterFault::kConfigureFails;
}

bool SimulatedMeter::Dsr() {
  std::lock_guard lock(mutex_);
  RequireUsable();
  return DsrAt(clock_.Now());
}

void SimulatedMeter::Discard() {
  std::lock_guard lock(mutex_);
  RequireUsable();
  // Only replies are dropped; the start of a request already written stays in received_.
  queued_.clear();
}

bool SimulatedMeter::Write(std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  RequireUsable();
  // A request may arrive split over several writes, since an incomplete one waits here for its
  // remaining bytes.
  received_.insert(received_.end(), bytes.begin(), bytes.end());
  TakeRequests();
  return true;
}

std::size_t SimulatedMeter::Read(std::span<std::uint8_t> buffer,
                                 std::chrono::milliseconds total_timeout) {
  std::unique_lock lock(mutex_);
  RequireUsable();
  std::size_t got = TakeQueued(buffer);
  if (got == buffer.size()) return got;
  // Replies are queued whole when the request is written, so nothing more comes before the
  // time-out has run out. The clock is not used under the lock: a real one blocks.
  lock.unlock();
  clock_.Sleep(total_timeout);
  lock.lock();
  // Close or SetFault may have run during the sleep, so the state is tested again. In that case
  // the bytes already taken are returned instead of an error.
  if (open_ && !gone_) got += TakeQueued(buffer.subspan(got));
  return got;
}

void SimulatedMeter::Close() noexcept {
  std::lock_guard lock(mutex_);
  open_ = false;
  // After this, further calls report a port that is not open, no longer a vanished device.
  gone_ = false;
  queued_.clear();
  received_.clear();
}

bool SimulatedMeter::IsOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}

void SimulatedMeter::SetFault(MeterFault fault) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
  // Choosing another fault later does not bring the open port back; gone_ lasts until Close or a
  // successful Open.
  if (fault == MeterFault::kVanished && open_) gone_ = true;
}

MeterFault SimulatedMeter::fault() const {
  std::lock_guard lock(mutex_);
  return fault_;
}

void SimulatedMeter::SetPlausibleReadings(bool on) {
  std::lock_guard lock(mutex_);
  plausible_ = on;
}

std::uint8_t SimulatedMeter::CurrentMode() const {
  const auto& modes = configuration_.modes;
  // SetConfiguration does not check the position, so an empty list or a position past its end
  // gives mode 0.
  return configuration_.mode_position < modes.size() ? modes[configuration_.mode_position] : 0;
}

bool SimulatedMeter::UnitFitsMode(std::uint8_t unit) const {
  const std::vector<std::uint8_t> units = UnitsOfMode(CurrentMode());
  // An empty list means the mode sets no limit on units. When this returns false the list
  // therefore has a first element, which Answer relies on.
  return units.empty() || std::ranges::count(units, unit) > 0;
}

void SimulatedMeter::SetConfiguration(const MeterConfiguration& configuration) {
  // Checked before anything changes, so a refused configuration leaves the old one in force. The
  // limit keeps the mode list within its place in the configuration reply.
  if (configuration.modes.size() > kConfigurationMaxModeCount) {
    throw std::invalid_argument("a meter lists at most 44 modes");
  }
  std::lock_guard lock(mutex_);
  configuration_ = configuration;
}

MeterConfiguration SimulatedMeter::configuration() const {
  std::lock_guard lock(mutex_);
  return configuration_;
}

void SimulatedMeter::SetMeterTime(sys_seconds time) {
  std::lock_guard lock(mutex_);
  time_base_ = time;
  time_base_at_ = clock_.Now();
}

sys_seconds SimulatedMeter::MeterTime() const {
  std::lock_guard lock(mutex_);
  return MeterTimeAt(clock_.Now());
}

int SimulatedMeter::RequestCount(std::uint8_t command) const {
  std::lock_guard lock(mutex_);
  if (command < kFirstCommand || command > kLastCommand) return 0;
  return request_counts_[command];
}

int SimulatedMeter::AnswerCount() const {
  std::lock_guard lock(mutex_);
  return answer_count_;
}

void SimulatedMeter::RequireUsable() const {
  if (!open_) throw Error("serial port is not open");
  if (gone_) throw PortGoneError("SIM: device gone");
}

bool SimulatedMeter::DsrAt(Clock::TimePoint now) const {
  if (fault_ == MeterFault::kDsrNeverOn) return false;
  if (fault_ == MeterFault::kDsrStuckOn) return true;
  const auto elapsed = std::max(now - epoch_, Clock::Duration::zero());
  const auto on = fault_ == MeterFault::kShortPulse ? kShortPulseOn : kPulseOn;
  // DSR is on from the start of each period; at exactly `on` it is already off. Times before
  // epoch_ count as zero.
  return elapsed % kPulsePeriod < on;
}

// The index of the pulse whose answer window contains `now`, or -1 when it is no time to answer.
long long SimulatedMeter::AnswerablePulse(Clock::TimePoint now) const {
  if (fault_ == MeterFault::kDsrNeverOn || fault_ == MeterFault::kDsrStuckOn) return -1;
  const auto elapsed = std::max(now - epoch_, Clock::Duration::zero());
  const auto on = fault_ == MeterFault::kShortPulse ? kShortPulseOn : kPulseOn;
  const auto phase = elapsed % kPulsePeriod;
  // The window opens as DSR goes off and includes both its ends. The pulse length must match the
  // one in DsrAt.
  if (phase < on || phase - on > kAnswerWindow) return -1;
  return static_cast<long long>(elapsed / kPulsePeriod);
}

// Picks whole requests out of the bytes received; bytes that do not start a well-formed request
// are dropped one at a time, so the meter finds the next request after any noise.
void SimulatedMeter::TakeRequests() {
  // Each round removes at least one byte or returns, so the loop ends.
  for (;;) {
    received_.erase(received_.begin(),
                    std::find(received_.begin(), received_.end(), kRequestStartByte));
    if (received_.size() < kRequestFrameLength) return;
    const std::span<const std::uint8_t> candidate(received_.data(), kRequestFrameLength);
    if (IsWellFormedRequest(candidate)) {
      // Copied first, because the candidate is a view into received_ and the erase would change
      // the bytes under it.
      RequestFrame request;
      std::copy(candidate.begin(), candidate.end(), request.begin());
      received_.erase(received_.begin(), received_.begin() + kRequestFrameLength);
      Answer(request);
    } else {
      // Only the start byte goes, since a true request may begin inside the candidate. After a
      // stray start byte, the next round finds the real one.
      received_.erase(received_.begin());
    }
  }
}

void SimulatedMeter::Answer(const RequestFrame& request) {
  const std::uint8_t command = request[kRequestCommandOffset];
  const std::uint8_t parameter = request[kRequestParameterOffset];
  // Counted before any reason to stay silent, so RequestCount includes unanswered requests.
  ++request_counts_[command];
  if (fault_ == MeterFault::kSilent) return;
  const long long pulse = AnswerablePulse(clock_.Now());
  // A second request in the same window is ignored entirely: it gets no reply and changes no
  // setting.
  if (pulse < 0 || pulse == last_answered_pulse_) return;
  last_answered_pulse_ = pulse;

  switch (command) {
    case kCommandSelectMode:
      // The parameter is a position in the list, not a mode number. kNoSelectionParameter (255) is
      // past any list, so it changes nothing but is still answered.
      if (parameter < configuration_.modes.size()) {
        configuration_.mode_position = parameter;
        if (plausible_ && !UnitFitsMode(configuration_.unit)) {
          configuration_.unit = UnitsOfMode(CurrentMode()).front();
        }
      }
      break;
    case kCommandSelectUnit:
      if (parameter < kUnitCount && (!plausible_ || UnitFitsMode(parameter))) {
        configuration_.unit = parameter;
      }
      break;
    case kCommandSelectChannel:
      if (parameter >= 1 && parameter <= 5) configuration_.channel = parameter;
      break;
    default:
      break;
  }
  // Built after the switch, so the reply to a selection already shows the new setting.
  std::vector<std::uint8_t> reply =
      command == kCommandMeasure ? MeasurementReply() : ConfigurationReply();
  // Removes the filler byte, after the checksum was worked out; a Read for the full length then
  // runs into its time-out.
  if (fault_ == MeterFault::kShortReply) reply.pop_back();
  queued_.insert(queued_.end(), reply.begin(), reply.end());
  ++answer_count_;
}

std::vector<std::uint8_t> SimulatedMeter::MeasurementReply() {
  // The walk moves only when a measurement is answered. Value and temperature draw from the same
  // generator in this order, so swapping them changes the sequence a seed gives.
  value_ = std::clamp(value_ + DriftStep(random_, 0.01f), 6.5f, 7.5f);
  temperature_ = std::clamp(temperature_ + DriftStep(random_, 0.05f), 21.0f, 23.0f);

  std::vector<std::uint8_t> frame(kMeasurementFrameLength, 0);
  frame[0] = kReplyStartByte;
  frame[1] = kCommandMeasure;
  StoreU16Le(configuration_.factory_number, &frame[kMeasurementDeviceNumberOffset]);
  frame[kMeasurementModeOffset] = CurrentMode();
  frame[kMeasurementChannelOffset] = configuration_.channel;
  frame[kMeasurementUnitOffset] = configuration_.unit;
  // The walk itself keeps its value, so switching plausible readings off resumes it where it
  // stands.
  const float value =
      plausible_ ? PlausibleReading(CurrentMode(), configuration_.unit, {value_, temperature_})
                 : value_;
  StoreF32Le(value, &frame[kMeasurementValueOffset]);
  StoreF32Le(temperature_, &frame[kMeasurementTemperatureOffset]);

  const sys_seconds time = MeterTimeAt(clock_.Now());
  // Rounding down keeps the time of day from going negative, even before 1970. Noon on 1 June 2024
  // is sent as hour 12, day 1, month 6, year 24.
  const auto day = std::chrono::floor<days>(time);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss clock{time - day};
  frame[kMeasurementHourOffset] = static_cast<std::uint8_t>(clock.hours().count());
  frame[kMeasurementMinuteOffset] = static_cast<std::uint8_t>(clock.minutes().count());
  frame[kMeasurementSecondOffset] = static_cast<std::uint8_t>(clock.seconds().count());
  frame[kMeasurementDayOffset] = static_cast<std::uint8_t>(static_cast<unsigned>(date.day()));
  frame[kMeasurementMonthOffset] = static_cast<std::uint8_t>(static_cast<unsigned>(date.month()));
  frame[kMeasurementYearOffset] =
      static_cast<std::uint8_t>(std::clamp(static_cast<int>(date.year()) - 2000, 0, 255));
  frame[kMeasurementFrameLength - 1] = kFillerByte;
  FinishReply(frame, kMeasurementCrcCoveredLength, kMeasurementCrcHighOffset);
  return frame;
}

std::vector<std::uint8_t> SimulatedMeter::ConfigurationReply() const {
  std::vector<std::uint8_t> frame(kConfigurationFrameLength, 0);
  frame[0] = kReplyStartByte;
  frame[1] = kCommandReadConfiguration;
  StoreU16Le(configuration_.factory_number, &frame[kConfigurationFactoryNumberOffset]);
  const auto count = static_cast<std::uint8_t>(configuration_.modes.size());
  frame[kConfigurationChannelOffset] = configuration_.channel;
  frame[kConfigurationUnitOffset] = configuration_.unit;
  frame[kConfigurationModePositionOffset] = configuration_.mode_position;
  frame[kConfigurationModeCountOffset] = count;
  std::copy(configuration_.modes.begin(), configuration_.modes.end(),
            frame.begin() + kConfigurationModeListOffset);
  // These faults alter the frame and not configuration_, so they end with the fault. They come
  // before FinishReply, so the checksum fits and only the content tests can refuse the reply. With
  // 5 modes the position becomes 5, the first one not below the count.
  switch (fault_) {
    case MeterFault::kConfigCountZero:
      frame[kConfigurationModeCountOffset] = 0;
      break;
    case MeterFault::kConfigPositionPastEnd:
      frame[kConfigurationModePositionOffset] = count;
      break;
    case MeterFault::kConfigChannelZero:
      frame[kConfigurationChannelOffset] = 0;
      break;
    case MeterFault::kConfigChannelSix:
      frame[kConfigurationChannelOffset] = 6;
      break;
    default:
      break;
  }
  frame[kConfigurationFrameLength - 1] = kFillerByte;
  FinishReply(frame, kConfigurationCrcCoveredLength, kConfigurationCrcHighOffset);
  return frame;
}

// Replies carry their checksum high byte first, unlike requests.
void SimulatedMeter::FinishReply(std::vector<std::uint8_t>& frame, std::size_t covered,
                                 std::size_t crc_high_offset) const {
  // The start byte is not covered. Flipping all bits guarantees a checksum that differs from the
  // right one.
  std::uint16_t crc = Crc16(frame.data() + 1, covered);
  if (fault_ == MeterFault::kWrongChecksum) crc ^= 0xFFFF;
  frame[crc_high_offset] = static_cast<std::uint8_t>(crc >> 8);
  frame[crc_high_offset + 1] = static_cast<std::uint8_t>(crc & 0xFF);
}

sys_seconds SimulatedMeter::MeterTimeAt(Clock::TimePoint now) const {
  // Whole seconds, rounded down: 1.9 seconds after the base adds 1.
  return time_base_ + std::chrono::floor<std::chrono::seconds>(now - time_base_at_);
}

std::size_t SimulatedMeter::TakeQueued(std::span<std::uint8_t> buffer) {
  // Bytes that do not fit stay queued for the next Read.
  const std::size_t count = std::min(buffer.size(), queued_.size());
  std::copy_n(queued_.begin(), count, buffer.begin());
  queued_.erase(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(count));
  return count;
}

}  // namespace ionlog

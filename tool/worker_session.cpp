/*
 * Builds what a command needs to run meter workers, and collects how they end. A WorkerSession
 * hands its shared port a factory that calls MakeToolPort with the session's clock, so a simulated
 * meter runs on the same virtual or real time as the workers. Environment ties the port, clock and
 * hand-over together for a worker, whose failures and end come back through ToolEvents. The error
 * kept there can then go to ReportWorkerError, which turns it into an exit code.
 */
#include "tool/worker_session.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "device/protocol/frame.h"
#include "device/transport/simulated_meter.h"
#include "device/transport/system_serial_port.h"
#include "platform/parse.h"
#include "tool/commands.h"

namespace ionlog::tool {
namespace {

// The test hook's names for the simulated meter's misbehaviours.
MeterFault FaultFromEnvironment(std::string_view fault) {
  if (fault == "silent") return MeterFault::kSilent;
  if (fault == "no-modes") return MeterFault::kConfigCountZero;
  return MeterFault::kNone;
}

// The measurement requests FIRST to LAST (counted from 1) of the test hook's "silent:FIRST-LAST".
struct SilentSpell {
  int first = 0;
  int last = 0;
};

// Splits at the first dash: "silent:3-5" gives {3, 5}. Malformed text gives nothing, and the
// caller then tries it as a plain fault name. The order is not checked: "silent:5-3" parses, but
// no request number lies in that range, so the meter keeps answering.
std::optional<SilentSpell> SilentSpellFromEnvironment(std::string_view fault) {
  constexpr std::string_view kPrefix = "silent:";
  if (!fault.starts_with(kPrefix)) return std::nullopt;
  fault.remove_prefix(kPrefix.size());
  const std::size_t dash = fault.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  // Keeps both numbers within int for the casts below.
  constexpr int64_t kLimit = INT32_MAX;
  const auto first = ParseWholeNumber(fault.substr(0, dash), kLimit);
  const auto last = ParseWholeNumber(fault.substr(dash + 1), kLimit);
  if (!first || !last) return std::nullopt;
  return SilentSpell{static_cast<int>(*first), static_cast<int>(*last)};
}

// The simulated meter, silent for a spell of measurement requests and answering before and after
// it, as a meter switched off for a while.
class MeterWithASilentSpell final : public SerialPort {
 public:
  MeterWithASilentSpell(std::shared_ptr<SimulatedMeter> meter, SilentSpell spell)
      : meter_(std::move(meter)), spell_(spell) {}

  void Open(const std::string& name) override { meter_->Open(name); }
  bool Configure() override { return meter_->Configure(); }
  bool Dsr() override { return meter_->Dsr(); }
  void Discard() override { meter_->Discard(); }
  bool Write(std::span<const std::uint8_t> bytes) override {
    // The number the next measurement request will have, read before the meter sees these bytes.
    // The fault is set anew on each write, whatever the command: with 3-5, everything written
    // after the second measurement request also goes unanswered.
    const int next = meter_->RequestCount(kCommandMeasure) + 1;
    const bool silent = next >= spell_.first && next <= spell_.last;
    meter_->SetFault(silent ? MeterFault::kSilent : MeterFault::kNone);
    return meter_->Write(bytes);
  }
  std::optional<std::uint8_t> ReadByte(std::chrono::milliseconds timeout) override {
    return meter_->ReadByte(timeout);
  }
  std::size_t Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
    return meter_->Read(buffer, timeout);
  }
  void Close() noexcept override { meter_->Close(); }
  bool IsOpen() const override { return meter_->IsOpen(); }

 private:
  std::shared_ptr<SimulatedMeter> meter_;
  const SilentSpell spell_;
};

}  // namespace

std::shared_ptr<SerialPort> MakeToolPort(const std::string& name, Clock& clock) {
  if (name == kSimulatedPortName) {
    // The demo's meter: readings and units that fit its mode.
    auto meter = std::make_shared<SimulatedMeter>(clock);
    meter->SetPlausibleReadings(true);
    const char* hook = std::getenv("IONLOG_SIM_FAULT");
    // An unset variable gives a null pointer, from which a string_view must not be built.
    const std::string_view fault = hook != nullptr ? hook : "";
    // Tried first, since FaultFromEnvironment matches whole names and would take "silent:3-5" as
    // no fault.
    if (const std::optional<SilentSpell> spell = SilentSpellFromEnvironment(fault)) {
      return std::make_shared<MeterWithASilentSpell>(std::move(meter), *spell);
    }
    meter->SetFault(FaultFromEnvironment(fault));
    return meter;
  }
  return std::make_shared<SystemSerialPort>();
}

void ToolEvents::OnFailure(const WorkerFailure& failure) {
  if (!failure.status_text.empty()) PrintErr("%s\n", failure.status_text.c_str());
  if (!failure.message.empty()) PrintErr("%s\n", failure.message.c_str());
  if (failure.reason == WorkerFailure::Reason::kPortNotOpened) port_not_opened_ = true;
}

void ToolEvents::OnEnded(TIonRSThread* /*worker*/, std::exception_ptr error) {
  ++ended_count_;
  // Ends with null, A and B count three and keep A; B is dropped.
  if (!error_) error_ = std::move(error);
}

WorkerSession::WorkerSession(bool virtual_time)
    : virtual_time_(virtual_time),
      port_([this](const std::string& name) { return MakeToolPort(name, clock()); }) {}

// The result points into this session and at `events`, so both must outlive the workers using it.
WorkerEnvironment WorkerSession::Environment(AcquisitionEvents& events) {
  WorkerEnvironment environment;
  environment.events = &events;
  environment.hand_over = &gui_;
  environment.port = &port_;
  environment.clock = &clock();
  environment.state_changed = [this] { gui_.Kick(); };
  return environment;
}

int ReportWorkerError(const std::exception_ptr& error) {
  if (!error) return kExitOk;
  try {
    // An exception_ptr can be examined only by throwing it again.
    std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return ReportFailure(caught);
  } catch (...) {
    PrintErr("the worker ended with an unknown error\n");
  }
  return kExitFailure;
}

}  // namespace ionlog::tool

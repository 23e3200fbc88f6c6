#include "tool/worker_session.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "device/transport/simulated_meter.h"
#include "device/transport/system_serial_port.h"
#include "tool/commands.h"

namespace ionlog::tool {
namespace {

// The test hook's names for the simulated meter's misbehaviours.
MeterFault FaultFromEnvironment() {
  const char* name = std::getenv("IONLOG_SIM_FAULT");
  if (name == nullptr) return MeterFault::kNone;
  const std::string_view fault(name);
  if (fault == "silent") return MeterFault::kSilent;
  if (fault == "no-modes") return MeterFault::kConfigCountZero;
  return MeterFault::kNone;
}

}  // namespace

std::shared_ptr<SerialPort> MakeToolPort(const std::string& name, Clock& clock) {
  if (name == kSimulatedPortName) {
    // The demo's meter: readings and units that fit its mode.
    auto meter = std::make_shared<SimulatedMeter>(clock);
    meter->SetPlausibleReadings(true);
    meter->SetFault(FaultFromEnvironment());
    return meter;
  }
  return std::make_shared<SystemSerialPort>();
}

void ToolEvents::OnFailure(const WorkerFailure& failure) {
  if (!failure.status_text.empty()) std::fprintf(stderr, "%s\n", failure.status_text.c_str());
  if (!failure.message.empty()) std::fprintf(stderr, "%s\n", failure.message.c_str());
  if (failure.reason == WorkerFailure::Reason::kPortNotOpened) port_not_opened_ = true;
}

void ToolEvents::OnEnded(TIonRSThread* /*worker*/, std::exception_ptr error) {
  ++ended_count_;
  if (!error_) error_ = std::move(error);
}

WorkerSession::WorkerSession(bool virtual_time)
    : virtual_time_(virtual_time),
      port_([this](const std::string& name) { return MakeToolPort(name, clock()); }) {}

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
    std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return ReportFailure(caught);
  } catch (...) {
    std::fprintf(stderr, "the worker ended with an unknown error\n");
  }
  return kExitFailure;
}

}  // namespace ionlog::tool

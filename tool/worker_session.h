#pragma once

// What the tool's commands that talk to the meter share: the clock, the port factory (with the
// simulated meter on "SIM"), the shared port, the hand-over that the main thread pumps in place
// of the GUI thread, and what every such command makes of the workers' failures and ends.

#include <exception>
#include <memory>
#include <string>

#include "device/acquisition/acquisition_events.h"
#include "device/acquisition/gui_hand_over.h"
#include "device/acquisition/ion_rs_thread.h"
#include "device/acquisition/shared_port.h"
#include "device/transport/serial_port.h"
#include "platform/clock.h"

namespace ionlog::tool {

// The port object for a name: the simulated meter (plausible readings and units, on `clock`) for
// "SIM", the real serial port for any other name.
//
// Test hook: the environment variable IONLOG_SIM_FAULT switches the simulated meter to a
// misbehaviour, so that the tool's tests can see its failure paths: "silent" (never answers),
// "silent:FIRST-LAST" (no answer to the measurement requests FIRST to LAST, counted from 1),
// "no-modes" (configuration replies list no modes). Not meant for users; not in --help.
std::shared_ptr<SerialPort> MakeToolPort(const std::string& name, Clock& clock);

// The workers' reports as every command of the tool takes them, on the main thread: a failed
// construction's status text and message go to stderr; it notes the end of each worker and the
// first error one of them ended with.
class ToolEvents : public AcquisitionEvents {
 public:
  void OnFailure(const WorkerFailure& failure) override;
  void OnEnded(TIonRSThread* worker, std::exception_ptr error) override;

  // Whether a worker found that the port cannot be opened.
  bool port_not_opened() const { return port_not_opened_; }
  // How many workers have ended; the first error one of them ended with.
  int ended_count() const { return ended_count_; }
  std::exception_ptr error() const { return error_; }

 private:
  bool port_not_opened_ = false;
  int ended_count_ = 0;
  std::exception_ptr error_;
};

// The clock (virtual or real), the shared port and the hand-over of one run of a command.
class WorkerSession {
 public:
  explicit WorkerSession(bool virtual_time);
  WorkerSession(const WorkerSession&) = delete;
  WorkerSession& operator=(const WorkerSession&) = delete;

  Clock& clock() { return virtual_time_ ? static_cast<Clock&>(fake_clock_) : real_clock_; }
  bool virtual_time() const { return virtual_time_; }
  // Moves the virtual time on (only with virtual time).
  void Advance(Clock::Duration duration) { fake_clock_.Advance(duration); }
  SharedPort& port() { return port_; }
  QueuedHandOver& gui() { return gui_; }

  // A worker environment on this session reporting to `events`; every change of the worker's
  // state makes a waiting pump test its condition again.
  WorkerEnvironment Environment(AcquisitionEvents& events);

 private:
  const bool virtual_time_;
  RealClock real_clock_;
  FakeClock fake_clock_;
  SharedPort port_;
  QueuedHandOver gui_;
};

// Prints the message of the error a worker ended with, if any; kExitFailure then, else kExitOk.
int ReportWorkerError(const std::exception_ptr& error);

}  // namespace ionlog::tool

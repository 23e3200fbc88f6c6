#pragma once

// What the tool's commands that talk to the meter share: the clock, the port factory (with the
// simulated meter on "SIM"), the shared port, the hand-over that the main thread pumps in place
// of the GUI thread, and the part of the window every such command plays the same way.

#include <exception>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "device/acquisition/gui_hand_over.h"
#include "device/acquisition/ion_rs_thread.h"
#include "device/transport/serial_port.h"
#include "device/acquisition/shared_port.h"
#include "device/acquisition/window_link.h"

namespace ionlog::tool {

// The port object for a name: the simulated meter (plausible readings and units, on `clock`) for
// "SIM", the real serial port for any other name.
//
// Test hook: the environment variable IONLOG_SIM_FAULT switches the simulated meter to a
// misbehaviour, so that the tool's tests can see its failure paths: "silent" (never answers),
// "no-modes" (configuration replies list no modes). Not meant for users; not in --help.
std::shared_ptr<SerialPort> MakeToolPort(const std::string& name, Clock& clock);

// The window as a command-line tool plays it: no controls to lock, no lamp, messages and the
// worker's status to stderr; it notes the end of the worker and the error that ended it.
class ToolWindow : public WindowLink {
 public:
  void DisableWindowControls() override {}
  void EnableWindowControls() override {}
  void ShowWorkerStatus(const std::string& text) override;
  void SetStatusLamp(bool /*busy*/) override {}
  void ShowMessage(const std::string& text) override;
  void Quit() override {}
  void WorkerEnded(TIonRSThread* worker, std::exception_ptr error) override;

  // How many workers have ended; the first error one of them ended with.
  int ended_count() const { return ended_count_; }
  std::exception_ptr error() const { return error_; }

 private:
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

  // A worker environment on this session for `window`; every change of the worker's state makes
  // a waiting pump test its condition again.
  WorkerEnvironment Environment(WindowLink& window);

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

#pragma once

// What an acquisition worker reports to whoever made it: the main window or the command-line
// tool. The worker only says what has happened; what it means (a lock, a lamp, a record, a
// dialog, a message box, the end of the program) is the receiver's to decide.
//
// Every report arrives on the GUI thread through the worker's GuiHandOver. A synchronized report
// makes the worker wait until the handler has returned (an exception thrown there is thrown again
// in the worker); a posted one does not, and is never held back behind a running synchronized
// report. One worker's reports arrive in the order it made them.

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "device/protocol/record_values.h"

namespace ionlog {

class TIonRSThread;

// Why a worker's construction failed. Such a worker never runs and never reports OnEnded.
struct WorkerFailure {
  enum class Reason {
    kPortNotOpened,     // the named port does not exist, is in use, or access was refused
    kLineNotSetUp,      // the port opened but could not be configured
    kThreadNotStarted,  // the system gave no thread; the constructor throws after the report
  };
  Reason reason;
  std::string status_text;  // the worker's status text, or empty
  std::string message;      // what the user is to be told, or empty
};

// Why a command 2 to 5 worker gives up without a set-up to deliver.
enum class NoConfigurationReason {
  kNoReply,     // no accepted configuration reply within the worker's passes
  kOutOfRange,  // an accepted reply whose mode count, mode position or channel is out of range
};

class AcquisitionEvents {
 public:
  virtual ~AcquisitionEvents() = default;

  // The first step of a worker's construction (synchronized, on the GUI thread itself). The
  // worker later reports either OnFailure or, once it has run, OnEnded.
  virtual void OnCreated() {}
  // An exchange with the meter has begun (true) or is over (false) (posted).
  virtual void OnBusy(bool /*busy*/) {}
  // An accepted measurement, decoded with the computer's clock of the moment (synchronized: the
  // worker waits until it has been logged).
  virtual void OnReading(const RecordValues& /*values*/) {}
  // An accepted configuration reply that passed the content tests: its body, the bytes after the
  // start byte (posted, so that an open mode dialog shows it at once).
  virtual void OnConfiguration(const std::vector<std::uint8_t>& /*body*/) {}
  // Right after OnConfiguration (synchronized): the worker of `command` waits here until the
  // receiver is done with that configuration. A command 2 worker is held as long as the mode
  // dialog shows it, and with it the shared port it opened; commands 3 to 5 until it is redrawn.
  virtual void OnConfigurationDelivered(std::uint32_t /*command*/) {}
  // A command 2 to 5 worker gives up without a set-up: the meter did not answer within the
  // worker's passes, or its answer failed the content tests (posted, before the worker's end).
  // Not reported by a worker that was asked to stop, nor by one that found no shared port.
  virtual void OnNoConfiguration(std::uint32_t /*command*/, NoConfigurationReason /*reason*/) {}
  // The construction failed (synchronized); the shared port is released afterwards.
  virtual void OnFailure(const WorkerFailure& failure) = 0;
  // The worker's last report (synchronized), after it has released the shared port; `error` is
  // what ended its thread, or null. From here on the receiver must not call the worker except to
  // destroy it, and must not destroy it inside this call (the worker is waiting for it).
  virtual void OnEnded(TIonRSThread* worker, std::exception_ptr error) = 0;
};

}  // namespace ionlog

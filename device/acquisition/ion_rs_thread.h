#pragma once

// The acquisition worker: one protocol command carried out on a thread of its own.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <string>

#include "device/acquisition/acquisition_events.h"
#include "device/acquisition/gui_hand_over.h"
#include "device/protocol/frame.h"
#include "platform/clock.h"
#include "device/protocol/reading.h"
#include "device/acquisition/shared_port.h"
#include "platform/thread.h"

namespace ionlog {

// What a worker works with besides its own arguments. All of it outlives the worker.
struct WorkerEnvironment {
  AcquisitionEvents* events = nullptr;
  GuiHandOver* hand_over = nullptr;
  SharedPort* port = nullptr;
  Clock* clock = nullptr;  // ready-pulse polls
  // The computer's clock for the TIME and DATE of a record, and the user's separators.
  std::function<LocalDateTime()> now = CurrentLocalDateTime;
  std::string decimal_separator = ".";
  std::string time_separator = ":";
  // The parameter byte of a command 3 to 5 request, read by the worker's maker from the mode
  // dialog's lists as they are at the moment (commands 1 and 2 always send 0).
  std::uint8_t parameter = 0;
  // Called on the worker's thread whenever it has suspended itself or ended, for observers that
  // wait for those states (tests, the command-line tool). Must not call the worker.
  std::function<void()> state_changed;
};

// Commands 1 (measure, polls once per Wake until Stop), 2 (read the configuration and show the
// mode dialog) and 3 to 5 (select mode, unit, channel and refill the dialog).
//
// Construction runs on the GUI thread and reports OnCreated first; the end of the thread releases
// the shared port and reports OnEnded, both before the object may be destroyed. Destroying a
// worker whose thread still runs stops it and joins it; that must not happen on the GUI thread
// while the worker needs it (stop it and pump until OnEnded first).
class TIonRSThread {
 public:
  // Fixed values of the protocol's timing.
  static constexpr std::size_t kStackSize = 32768;
  static constexpr Clock::Duration kPulsePollInterval = std::chrono::milliseconds(20);
  static constexpr int kPulsePollLimit = 50;     // the 50th poll in one state fails the wait
  static constexpr int kLeastPulseOnPolls = 16;  // a pulse seen on fewer polls is too short
  static constexpr int kStartByteReads = 29;
  static constexpr std::chrono::milliseconds kStartByteTimeout{20};
  static constexpr std::chrono::milliseconds kBodyTimeout{250};
  // The pass counter is reset when it exceeds this: commands 2 to 5 give up after six passes, and
  // a measuring worker waits for a tick after six passes without an exchange.
  static constexpr int kPassLimit = 5;

  inline static const std::string kBaudRateErrorStatus = "BaudRate Error";
  inline static const std::string kCannotOpenMessage = "Не могу открыть ";

  TIonRSThread(bool create_suspended, std::uint32_t command, const std::string& port_name,
               std::int32_t baud_rate, WorkerEnvironment environment);
  ~TIonRSThread();
  TIonRSThread(const TIonRSThread&) = delete;
  TIonRSThread& operator=(const TIonRSThread&) = delete;

  // Resumes the worker if, and only if, it is suspended now; a call while it is busy is dropped.
  void Wake();
  // Asks the worker to end and wakes it. It never suspends itself again afterwards.
  void Stop();
  bool IsSuspended() const;
  // Whether the thread was started (construction did not take a failure path).
  bool Started() const { return started_; }
  // Whether the worker has ended: true from its OnEnded report on.
  bool Ended() const;

  std::uint32_t command() const { return command_; }
  std::int32_t baud_rate() const { return baud_rate_; }
  const RequestFrame& request() const { return request_; }
  const std::string& status_text() const { return status_text_; }

 private:
  enum class PassResult {
    kNoExchange,    // no ready pulse, or the port is gone: nothing was sent
    kExchanged,     // a request was sent and the reply (or what came of it) read
    kPortReleased,  // another worker's end has released the shared port
  };

  static void ThreadMain(void* self);
  void StartThread();
  // The worker's loop: passes, the pass counter and the waits for ticks.
  void Execute();
  // Counts one pass; true, with the counter reset, when it has passed kPassLimit.
  static bool CountPass(int& pass);
  void Finish(std::exception_ptr error);
  void MarkEnded();

  // One pass, holding the shared port: the ready pulse and, after it, one exchange; `received`
  // is the number of reply body bytes read.
  PassResult RunPass(std::size_t& received);
  bool WaitReadyPulse(SerialPort& port);
  std::size_t ExchangeOnce(SerialPort& port);
  // Reports an exchange's outcome; true when a command 2 to 5 worker has finished.
  bool HandleOutcome(std::size_t received);

  // The one place where the worker waits for a tick: marks itself suspended (unless the
  // constructor already has), tells observers, and sleeps until Wake or Stop. Returns at once
  // once a stop has been requested.
  void Suspend(bool already_marked = false);
  void NotifyStateChanged();
  bool StopRequested() const { return stop_.load(std::memory_order_acquire); }
  void PostBusy(bool busy);
  // A command 2 to 5 worker's report that it gives up without a set-up.
  void PostNoConfiguration(NoConfigurationReason reason);
  // A construction's failure path: the report, then the shared port released.
  void Fail(const WorkerFailure& failure);

  const std::uint32_t command_;
  std::int32_t baud_rate_ = 0;
  RequestFrame request_{};
  std::string status_text_;
  std::string port_name_;
  WorkerEnvironment env_;
  std::array<std::uint8_t, kMaxReplyBodyLength> body_{};

  std::atomic<bool> stop_{false};
  mutable std::mutex state_mutex_;
  mutable std::condition_variable state_cv_;
  bool suspended_ = false;
  bool woken_ = false;
  bool ended_ = false;

  bool started_ = false;
  NativeThread thread_;
};

}  // namespace ionlog

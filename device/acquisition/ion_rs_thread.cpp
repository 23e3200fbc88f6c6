#include "device/acquisition/ion_rs_thread.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "device/protocol/mode_dialog_content.h"
#include "platform/thread.h"

namespace ionlog {

TIonRSThread::TIonRSThread(bool create_suspended, std::uint32_t command,
                           const std::string& port_name, std::int32_t baud_rate,
                           WorkerEnvironment environment)
    : command_(command), port_name_(port_name), env_(std::move(environment)) {
  if (command < kFirstCommand || command > kLastCommand || env_.events == nullptr ||
      env_.hand_over == nullptr || env_.port == nullptr || env_.clock == nullptr) {
    throw std::invalid_argument("TIonRSThread: command 1 to 5 and a full environment wanted");
  }
  AcquisitionEvents* events = env_.events;
  env_.hand_over->Synchronize([events] { events->OnCreated(); });

  const auto code = static_cast<std::uint8_t>(command);
  request_ = BuildRequest(code, command >= kCommandSelectMode ? env_.parameter : 0);

  if (command == kCommandMeasure || command == kCommandReadConfiguration) {
    try {
      env_.port->Create(port_name);
    } catch (const std::exception&) {
      Fail({WorkerFailure::Reason::kPortNotOpened, {}, kPortOpenFailedMessage});
      return;
    }
    baud_rate_ = baud_rate;
    bool configured = false;
    {
      SharedPort::Exchange exchange(*env_.port);
      try {
        configured = exchange.port()->Configure();
      } catch (const std::exception&) {
        configured = false;
      }
    }
    if (!configured) {
      status_text_ = kBaudRateErrorStatus;
      Fail({WorkerFailure::Reason::kLineNotSetUp, status_text_, kCannotOpenMessage + port_name});
      return;
    }
  }
  suspended_ = create_suspended;
  StartThread();
}

TIonRSThread::~TIonRSThread() {
  if (!started_) return;
  Stop();
  thread_.Join();
}

void TIonRSThread::StartThread() {
  if (!thread_.Start(kStackSize, &TIonRSThread::ThreadMain, this)) {
    Fail({WorkerFailure::Reason::kThreadNotStarted, {}, {}});
    throw Error("cannot start the acquisition thread");
  }
  started_ = true;
}

void TIonRSThread::Fail(const WorkerFailure& failure) {
  // Released after the report, also when the report throws.
  struct ReleasePort {
    SharedPort* port;
    ~ReleasePort() { port->Release(); }
  } release_port{env_.port};
  AcquisitionEvents* events = env_.events;
  env_.hand_over->Synchronize([events, &failure] { events->OnFailure(failure); });
}

void TIonRSThread::ThreadMain(void* self) {
  auto* worker = static_cast<TIonRSThread*>(self);
  RaiseCurrentThreadPriority();
  std::exception_ptr error;
  try {
    worker->Execute();
  } catch (...) {
    error = std::current_exception();
  }
  worker->Finish(std::move(error));
}

void TIonRSThread::Execute() {
  bool created_suspended = false;
  {
    std::lock_guard lock(state_mutex_);
    created_suspended = suspended_;
  }
  if (created_suspended) Suspend(/*already_marked=*/true);

  int pass = 0;
  while (!StopRequested()) {
    std::size_t received = 0;
    const PassResult result = RunPass(received);
    if (result == PassResult::kPortReleased) return;
    const bool exchanged = result == PassResult::kExchanged;
    const bool finished = exchanged && HandleOutcome(received);
    if (command_ != kCommandMeasure) {
      // Every pass counts: commands 2 to 5 end with an accepted reply, or give up once the
      // counter passes the limit.
      if (finished) return;
      if (CountPass(pass)) {
        // A pass cut short by a stop is no silence of the meter's.
        if (!StopRequested()) PostNoConfiguration(NoConfigurationReason::kNoReply);
        return;
      }
      continue;
    }
    // A measuring worker waits for the next tick after every exchange, and the count of passes
    // without one starts afresh: a meter that answers gives a reading on every tick. Passes that
    // find no ready pulse count, and every sixth of them ends in a wait, so a meter that never
    // signals ready costs six passes a tick and the worker never spins.
    if (exchanged) {
      pass = 0;
      Suspend();
    } else if (CountPass(pass)) {
      Suspend();
    }
  }
}

bool TIonRSThread::CountPass(int& pass) {
  if (++pass <= kPassLimit) return false;
  pass = 0;
  return true;
}

TIonRSThread::PassResult TIonRSThread::RunPass(std::size_t& received) {
  SharedPort::Exchange exchange(*env_.port);
  SerialPort* port = exchange.port();
  // Another worker's end has released the port: nothing is left to talk to.
  if (port == nullptr) return PassResult::kPortReleased;
  if (!exchange.ReopenIfGone()) return PassResult::kNoExchange;
  try {
    if (!WaitReadyPulse(*port)) return PassResult::kNoExchange;
    received = ExchangeOnce(*port);
    return PassResult::kExchanged;
  } catch (const PortGoneError&) {
    // Unplugged: this pass failed silently; the next ones open the name again.
    exchange.MarkGone();
    return PassResult::kNoExchange;
  }
}

bool TIonRSThread::WaitReadyPulse(SerialPort& port) {
  Clock& clock = *env_.clock;
  int polls = 0;
  while (!port.Dsr()) {
    if (++polls >= kPulsePollLimit || StopRequested()) return false;
    clock.Sleep(kPulsePollInterval);
  }
  polls = 0;
  while (port.Dsr()) {
    if (++polls >= kPulsePollLimit || StopRequested()) return false;
    clock.Sleep(kPulsePollInterval);
  }
  if (polls < kLeastPulseOnPolls) return false;
  return !port.Dsr();
}

std::size_t TIonRSThread::ExchangeOnce(SerialPort& port) {
  std::fill(body_.begin(), body_.end(), std::uint8_t{0});
  port.Discard();
  const bool written = port.Write(request_);
  PostBusy(true);
  struct ExchangeOver {
    TIonRSThread* worker;
    ~ExchangeOver() { worker->PostBusy(false); }
  } exchange_over{this};
  if (!written) return 0;

  bool found = false;
  for (int read = 0; read < kStartByteReads && !found; ++read) {
    if (StopRequested()) break;
    found = port.ReadByte(kStartByteTimeout) == kReplyStartByte;
  }
  if (!found) return 0;
  return port.Read(std::span(body_).first(ReplyBodyLength(static_cast<std::uint8_t>(command_))),
                   kBodyTimeout);
}

bool TIonRSThread::HandleOutcome(std::size_t received) {
  const auto code = static_cast<std::uint8_t>(command_);
  const std::span<const std::uint8_t> body(body_.data(), ReplyBodyLength(code));
  const bool accepted = IsValidReply(code, body, received);
  AcquisitionEvents* events = env_.events;
  GuiHandOver& gui = *env_.hand_over;

  if (command_ == kCommandMeasure) {
    if (accepted) {
      const RecordValues values = MakeRecordValues(DecodeMeasurement(body), env_.now(),
                                                   env_.decimal_separator, env_.time_separator);
      gui.Synchronize([events, &values] { events->OnReading(values); });
    }
    return false;
  }

  if (!accepted) return false;
  if (ContentTestsPass(body)) {
    gui.Post([events, reply = std::vector<std::uint8_t>(body.begin(), body.end())] {
      events->OnConfiguration(reply);
    });
    gui.Synchronize([events, command = command_] { events->OnConfigurationDelivered(command); });
  } else {
    PostNoConfiguration(NoConfigurationReason::kOutOfRange);
  }
  return true;
}

void TIonRSThread::Finish(std::exception_ptr error) {
  env_.port->Release();
  AcquisitionEvents* events = env_.events;
  try {
    env_.hand_over->Synchronize([this, events, &error] {
      MarkEnded();
      // Handed over whole: the error's reference count is never touched by two threads at once.
      events->OnEnded(this, std::move(error));
    });
  } catch (...) {
    // The hand-over has been shut down (the receiver is going away and wants nothing more), or
    // the receiver's last handler failed: there is nobody left to tell.
  }
  MarkEnded();
  NotifyStateChanged();
}

void TIonRSThread::MarkEnded() {
  {
    std::lock_guard lock(state_mutex_);
    ended_ = true;
  }
  state_cv_.notify_all();
}

void TIonRSThread::Suspend(bool already_marked) {
  if (!already_marked) {
    {
      std::lock_guard lock(state_mutex_);
      if (StopRequested()) return;
      suspended_ = true;
      woken_ = false;
    }
    state_cv_.notify_all();
    NotifyStateChanged();
  }
  std::unique_lock lock(state_mutex_);
  state_cv_.wait(lock, [this] { return woken_ || StopRequested(); });
  suspended_ = false;
  woken_ = false;
}

void TIonRSThread::Wake() {
  {
    std::lock_guard lock(state_mutex_);
    if (!suspended_ || woken_ || ended_) return;
    woken_ = true;
  }
  state_cv_.notify_all();
}

void TIonRSThread::Stop() {
  {
    // Under the lock, so that a worker about to wait sees the request before it sleeps.
    std::lock_guard lock(state_mutex_);
    stop_.store(true, std::memory_order_release);
  }
  state_cv_.notify_all();
}

bool TIonRSThread::IsSuspended() const {
  std::lock_guard lock(state_mutex_);
  return suspended_ && !woken_ && !StopRequested();
}

bool TIonRSThread::Ended() const {
  std::lock_guard lock(state_mutex_);
  return ended_;
}

void TIonRSThread::NotifyStateChanged() {
  if (env_.state_changed) env_.state_changed();
}

void TIonRSThread::PostNoConfiguration(NoConfigurationReason reason) {
  AcquisitionEvents* events = env_.events;
  env_.hand_over->Post(
      [events, command = command_, reason] { events->OnNoConfiguration(command, reason); });
}

void TIonRSThread::PostBusy(bool busy) {
  AcquisitionEvents* events = env_.events;
  env_.hand_over->Post([events, busy] { events->OnBusy(busy); });
}

}  // namespace ionlog

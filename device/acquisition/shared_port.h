#pragma once

// The program's single serial-port object, shared by the acquisition workers.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "device/transport/serial_port.h"

namespace ionlog {

// Makes the port object for a port name: the system's port in the program, a SimulatedMeter for
// the name "SIM" in the demo and in tests. It may hand out the same object again.
using PortFactory = std::function<std::shared_ptr<SerialPort>(const std::string& name)>;

// A command 1 or 2 worker creates and opens the port; every worker's end releases it. Workers
// hold the lock (Exchange) for a whole ready-pulse wait and exchange, so the exchanges of two
// workers never interleave on the line.
class SharedPort {
 public:
  explicit SharedPort(PortFactory factory);
  ~SharedPort();
  SharedPort(const SharedPort&) = delete;
  SharedPort& operator=(const SharedPort&) = delete;

  // Creates a port object for `name` (replacing and closing any previous one) and opens it. On
  // failure there is no port afterwards and the error (PortOpenError) propagates.
  void Create(const std::string& name);
  // Closes and releases the port, if any; there is none afterwards.
  void Release() noexcept;
  bool Exists() const;

  // Exclusive use of the port for one exchange. port() is null when there is none.
  class Exchange {
   public:
    explicit Exchange(SharedPort& shared) : shared_(shared), lock_(shared.mutex_) {}
    SerialPort* port() const { return shared_.port_.get(); }
    const std::string& name() const { return shared_.name_; }
    // The device went away: later exchanges reopen the name first (see ReopenIfGone).
    void MarkGone() { shared_.gone_ = true; }
    // After MarkGone: closes the port, opens the same name again and sets the line up. False
    // (still gone) while the device is not back.
    bool ReopenIfGone();

   private:
    SharedPort& shared_;
    std::lock_guard<std::mutex> lock_;
  };

 private:
  PortFactory factory_;
  mutable std::mutex mutex_;
  std::shared_ptr<SerialPort> port_;
  std::string name_;
  bool gone_ = false;
};

}  // namespace ionlog

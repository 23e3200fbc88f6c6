/*
 * Keeps one port behind a mutex from creation to release; a flag set in an exchange makes
 * ReopenIfGone open the stored name again.
 */
#include "device/acquisition/shared_port.h"

#include <utility>

namespace ionlog {

SharedPort::SharedPort(PortFactory factory) : factory_(std::move(factory)) {}

SharedPort::~SharedPort() { Release(); }

void SharedPort::Create(const std::string& name) {
  std::lock_guard lock(mutex_);
  // Closed before the factory runs, because the factory may return this same object.
  if (port_) port_->Close();
  port_.reset();
  gone_ = false;
  name_ = name;
  std::shared_ptr<SerialPort> port = factory_(name);
  if (!port) throw PortOpenError(name + ": no such port");
  port->Open(name);
  // Stored only once open, so a throw above leaves port_ null.
  port_ = std::move(port);
}

void SharedPort::Release() noexcept {
  std::lock_guard lock(mutex_);
  if (port_) port_->Close();
  port_.reset();
  gone_ = false;
}

bool SharedPort::Exists() const {
  std::lock_guard lock(mutex_);
  return port_ != nullptr;
}

bool SharedPort::Exchange::ReopenIfGone() {
  if (!shared_.gone_) return true;
  SerialPort* port = shared_.port_.get();
  if (port == nullptr) return false;
  port->Close();
  try {
    port->Open(shared_.name_);
    if (!port->Configure()) {
      port->Close();
      return false;
    }
  } catch (const std::exception&) {
    // gone_ stays set, so a later exchange tries again.
    return false;
  }
  shared_.gone_ = false;
  return true;
}

}  // namespace ionlog

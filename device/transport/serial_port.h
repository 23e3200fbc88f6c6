#pragma once

// The serial line to the meter, as the acquisition worker uses it. Implementations: the real port
// of the system built for (SystemSerialPort) and the simulated meter (SimulatedMeter).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "platform/error.h"

namespace ionlog {

// The message shown when a port cannot be opened; the program ends after it.
inline constexpr const char* kPortOpenFailedMessage = "Error 10.12";

// Open() failed: the port does not exist, is in use, is no terminal or access is refused. what() is
// the user's message "Error 10.12"; reason() says what the operating system reported.
class PortOpenError : public Error {
 public:
  explicit PortOpenError(std::string reason)
      : Error(kPortOpenFailedMessage), reason_(std::move(reason)) {}
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::string reason_;
};

// The device behind an open port has gone away (unplugged or hung up). Every further operation on
// the port fails the same way; the owner closes the port and may open the name again once the
// device is back. Raised by Dsr, Discard, Write, ReadByte and Read; never by Close.
class PortGoneError : public Error {
 public:
  using Error::Error;
};

// One serial port. Not safe for concurrent use: callers make one exchange at a time (the
// simulated meter is the exception, see there). Calling anything but Open, Close and IsOpen on a
// port that is not open is a programming error and throws Error.
class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Opens the named port for exclusive use (a port still open here is closed first). Afterwards
  // DTR and RTS are on and nothing is pending. Throws PortOpenError.
  virtual void Open(const std::string& name) = 0;

  // 9600 baud, 8 data bits, no parity, 1 stop bit, no XON/XOFF, no RTS/CTS; DTR and RTS stay on.
  // False when the line could not be set up.
  virtual bool Configure() = 0;

  // The DSR input. A port without modem lines reports it off.
  virtual bool Dsr() = 0;

  // Drops all pending input (also bytes the object holds itself) and all pending output.
  virtual void Discard() = 0;

  // Hands all bytes to the line; false when the output stayed blocked for too long.
  virtual bool Write(std::span<const std::uint8_t> bytes) = 0;

  // The next byte, waiting at most `timeout` for it; nothing when none came. By default a Read of
  // one byte; a port with a cheaper way may override it.
  virtual std::optional<std::uint8_t> ReadByte(std::chrono::milliseconds timeout) {
    std::uint8_t byte = 0;
    if (Read(std::span(&byte, 1), timeout) == 1) return byte;
    return std::nullopt;
  }

  // Up to buffer.size() bytes within `total_timeout` counted from the call (not from the last byte
  // received); returns how many were stored. Bytes beyond buffer.size() stay queued.
  virtual std::size_t Read(std::span<std::uint8_t> buffer,
                           std::chrono::milliseconds total_timeout) = 0;

  // Discards pending input and output, turns DTR and RTS off and closes. Never throws; a port
  // that is not open is left as it is.
  virtual void Close() noexcept = 0;

  virtual bool IsOpen() const = 0;
};

}  // namespace ionlog

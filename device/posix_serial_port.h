#pragma once

// The real serial port on a POSIX system (termios).

#include <string>
#include <string_view>

#include "device/serial_port.h"

namespace ionlog {

// A listed name such as "ttyUSB0" opens /dev/ttyUSB0; a name that contains '/' is a path used as
// given. Only terminals are accepted, so a mistyped name can never make the program write into an
// ordinary file or a disk.
//
// Exclusive use: TIOCEXCL keeps other programs out, and an flock() lock keeps out every other
// PosixSerialPort (also one run by root, which TIOCEXCL does not stop).
//
// A port without modem lines (a pseudo-terminal, some adapters) still opens and configures; its
// Dsr() is always false, so a worker on it waits for a ready pulse that never comes.
//
// The device is taken as gone (PortGoneError) when the line hangs up (POLLHUP/POLLERR) or an
// operation fails with EIO, ENXIO or ENODEV.
class PosixSerialPort final : public SerialPort {
 public:
  // Output that cannot be handed to the driver within this time makes Write return false.
  static constexpr std::chrono::milliseconds kWriteTimeout{1000};

  PosixSerialPort() = default;
  ~PosixSerialPort() override;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  // The device path that Open uses for a port name: "ttyUSB0" -> "/dev/ttyUSB0"; a name that
  // holds a '/' is already a path and is used as given; an empty name stays empty.
  static std::string DevicePath(std::string_view name);

  void Open(const std::string& name) override;
  bool Configure() override;
  bool Dsr() override;
  void Discard() override;
  bool Write(std::span<const std::uint8_t> bytes) override;
  std::size_t Read(std::span<std::uint8_t> buffer,
                   std::chrono::milliseconds total_timeout) override;
  void Close() noexcept override;
  bool IsOpen() const override { return fd_ >= 0; }

  const std::string& path() const { return path_; }

 private:
  int OpenFd() const;
  // Throws Error (or PortGoneError) for a failed call `what` with errno `error`.
  [[noreturn]] void Fail(const char* what, int error) const;
  // Waits until the descriptor is ready for `events` or the deadline has passed; false on time-out.
  bool WaitReady(short events, std::chrono::steady_clock::time_point deadline) const;

  int fd_ = -1;
  std::string path_;
};

}  // namespace ionlog

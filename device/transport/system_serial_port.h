#pragma once

// The real serial port of the system the program is built for: termios on POSIX systems
// (system_serial_port_posix.cpp), the Win32 communications functions on Windows
// (system_serial_port_win.cpp). CMake builds the one source of the system.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "device/transport/serial_port.h"

namespace ionlog {

// A listed name opens the system's device of that name: "ttyUSB0" is /dev/ttyUSB0, "COM3" is
// \\.\COM3 (the form that also reaches COM10 and above). A name that is already a path ("/" in it
// on POSIX systems, a leading "\\" on Windows) is used as given. Only terminals (communications
// devices on Windows) are accepted, so a mistyped name can never make the program write into an
// ordinary file or a disk.
//
// Exclusive use: on POSIX systems TIOCEXCL keeps other programs out, and an flock() lock keeps out
// every other SystemSerialPort (also one run by root, which TIOCEXCL does not stop); on Windows
// the port is opened with share mode 0, so Windows refuses every other open while this one lasts.
//
// A port without modem lines (a pseudo-terminal, some adapters and drivers) still opens and
// configures; its Dsr() is always false, so a worker on it waits for a ready pulse that never
// comes.
//
// The device is taken as gone (PortGoneError) when the line hangs up or an operation fails with
// the errors the system gives for a removed device (EIO, ENXIO or ENODEV; on Windows those of a
// USB adapter pulled out).
class SystemSerialPort final : public SerialPort {
 public:
  // Output that cannot be handed to the driver within this time makes Write return false.
  static constexpr std::chrono::milliseconds kWriteTimeout{1000};
  // native_handle() of a closed port.
  static constexpr std::intptr_t kNoHandle = -1;

  SystemSerialPort() = default;
  ~SystemSerialPort() override;
  SystemSerialPort(const SystemSerialPort&) = delete;
  SystemSerialPort& operator=(const SystemSerialPort&) = delete;

  // The device path that Open uses for a port name: "ttyUSB0" -> "/dev/ttyUSB0",
  // "COM3" -> "\\.\COM3"; a path is used as given; an empty name stays empty.
  static std::string DevicePath(std::string_view name);

  void Open(const std::string& name) override;
  bool Configure() override;
  bool Dsr() override;
  void Discard() override;
  bool Write(std::span<const std::uint8_t> bytes) override;
  std::size_t Read(std::span<std::uint8_t> buffer,
                   std::chrono::milliseconds total_timeout) override;
  void Close() noexcept override;
  bool IsOpen() const override { return handle_ != kNoHandle; }

  const std::string& path() const { return path_; }
  // The open port's descriptor (POSIX) or HANDLE (Windows), for a look at its state from
  // outside; kNoHandle while closed.
  std::intptr_t native_handle() const { return handle_; }

 private:
  void RequireOpen() const;
  // Throws Error (or PortGoneError) for a failed call `what` with the system's error `error`
  // (errno, or GetLastError() on Windows).
  [[noreturn]] void Fail(const char* what, unsigned long error) const;

  std::intptr_t handle_ = kNoHandle;
  std::string path_;
};

}  // namespace ionlog

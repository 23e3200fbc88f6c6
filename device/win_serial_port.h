#pragma once

// The real serial port on Windows (Win32 communications functions).

#include <string>
#include <string_view>

#include "device/serial_port.h"

namespace ionlog {

// A listed name such as "COM3" opens \\.\COM3 (the form that also reaches COM10 and above); a
// name that starts with "\\" is a device path used as given. Only communications devices are
// accepted, so a mistyped name can never make the program write into an ordinary file.
//
// Exclusive use: the port is opened with share mode 0, so Windows refuses every other open of it
// while this one lasts.
//
// A port whose driver cannot report modem lines still opens and configures; its Dsr() is false.
//
// The device is taken as gone (PortGoneError) when an operation fails with the errors Windows
// gives for a removed device (USB adapters pulled out).
class WinSerialPort final : public SerialPort {
 public:
  // Output that the driver has not taken within this time makes Write return false.
  static constexpr std::chrono::milliseconds kWriteTimeout{1000};

  WinSerialPort() = default;
  ~WinSerialPort() override;
  WinSerialPort(const WinSerialPort&) = delete;
  WinSerialPort& operator=(const WinSerialPort&) = delete;

  // The device path that Open uses for a port name: "COM3" -> "\\.\COM3"; a name that starts
  // with "\\" is already a device path; an empty name stays empty.
  static std::string DevicePath(std::string_view name);

  void Open(const std::string& name) override;
  bool Configure() override;
  bool Dsr() override;
  void Discard() override;
  bool Write(std::span<const std::uint8_t> bytes) override;
  std::size_t Read(std::span<std::uint8_t> buffer,
                   std::chrono::milliseconds total_timeout) override;
  void Close() noexcept override;
  bool IsOpen() const override { return handle_ != nullptr; }

  const std::string& path() const { return path_; }
  // The port's HANDLE, for a look at its state from outside (null while closed).
  void* native_handle() const { return handle_; }

 private:
  void RequireOpen() const;
  // Throws Error (or PortGoneError) for a failed call `what` with the Windows error `error`.
  [[noreturn]] void Fail(const char* what, unsigned long error) const;

  void* handle_ = nullptr;
  std::string path_;
};

}  // namespace ionlog

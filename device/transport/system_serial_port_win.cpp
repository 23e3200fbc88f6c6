/*
 * Drives a serial port through blocking Win32 communications calls on one handle. Open takes the
 * port and keeps its handle only once the checks have passed; it does not set the line parameters,
 * so Configure must follow before bytes are exchanged. Read and Write each install their own
 * time-outs before the transfer and report a time-out through their result. Other failures there
 * go to Fail, which uses IsGoneError to tell a removed device from an ordinary error.
 */
#include "device/transport/system_serial_port.h"

#include <windows.h>

#include <algorithm>
#include <system_error>

#include "platform/utf16_win.h"

namespace ionlog {
namespace {

std::string ErrorText(DWORD error) {
  return std::system_category().message(static_cast<int>(error)) + " (" + std::to_string(error) +
         ")";
}

// Errors with which Windows reports a communications device that has been removed.
bool IsGoneError(DWORD error) {
  switch (error) {
    case ERROR_BAD_COMMAND:
    // On a port that is already open this code counts as removal. Open does not ask this function,
    // because there the same code means that the port is in use or access is refused.
    case ERROR_ACCESS_DENIED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_GEN_FAILURE:
    case ERROR_NOT_READY:
    case ERROR_OPERATION_ABORTED:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_BROKEN_PIPE:
      return true;
    default:
      return false;
  }
}

// Time-outs of one operation: a read waits up to `read_total` for the whole buffer (zero takes only
// what has arrived; all zeros would mean waiting for ever), a write up to kWriteTimeout.
COMMTIMEOUTS Timeouts(std::chrono::milliseconds read_total) {
  COMMTIMEOUTS timeouts{};
  if (read_total.count() <= 0) {
    timeouts.ReadIntervalTimeout = MAXDWORD;
  } else {
    // The interval time-out stays 0, so a pause between bytes does not end the read. The cap
    // matters for huge values: 2^32 ms cast to DWORD would become 0, which means waiting for ever.
    timeouts.ReadTotalTimeoutConstant =
        static_cast<DWORD>(std::min<long long>(read_total.count(), MAXDWORD - 1));
  }
  timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(SystemSerialPort::kWriteTimeout.count());
  return timeouts;
}

// The Win32 handle that SystemSerialPort keeps as an integer.
HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

SystemSerialPort::~SystemSerialPort() { Close(); }

std::string SystemSerialPort::DevicePath(std::string_view name) {
  if (name.empty() || name.starts_with("\\\\")) return std::string(name);
  return "\\\\.\\" + std::string(name);
}

void SystemSerialPort::Open(const std::string& name) {
  // Share mode 0 also shuts out this object's own earlier handle, so that must be closed before
  // the same port can be opened again.
  Close();
  if (name.empty()) throw PortOpenError("no port name");
  path_ = DevicePath(name);
  const HANDLE handle = ::CreateFileW(Utf8ToUtf16(path_).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Fetched before any string is built, since later calls may overwrite the thread's last error.
    const DWORD error = ::GetLastError();
    throw PortOpenError(path_ + ": " +
                        (error == ERROR_ACCESS_DENIED ? std::string("in use or access refused")
                                                      : ErrorText(error)));
  }
  // The handle is not in handle_ yet, so Close would not release it; each refusal has to close it
  // here.
  auto refuse = [&](const std::string& why) {
    ::CloseHandle(handle);
    throw PortOpenError(path_ + ": " + why);
  };
  DCB state{};
  state.DCBlength = sizeof state;
  // Other character devices, such as the console, pass the file type test, but GetCommState fails
  // on them.
  if (::GetFileType(handle) != FILE_TYPE_CHAR || !::GetCommState(handle, &state)) {
    refuse("not a serial port");
  }
  ::EscapeCommFunction(handle, SETDTR);
  ::EscapeCommFunction(handle, SETRTS);
  if (!::PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR)) refuse(ErrorText(::GetLastError()));
  handle_ = reinterpret_cast<std::intptr_t>(handle);
}

bool SystemSerialPort::Configure() {
  RequireOpen();
  DCB state{};
  state.DCBlength = sizeof state;
  // Starting from the driver's current state keeps the fields that are not set below.
  if (!::GetCommState(AsHandle(handle_), &state)) return false;
  state.BaudRate = CBR_9600;
  state.ByteSize = 8;
  state.Parity = NOPARITY;
  state.StopBits = ONESTOPBIT;
  state.fBinary = TRUE;
  state.fParity = FALSE;
  state.fOutxCtsFlow = FALSE;
  // The meter takes requests while DSR is off, so output must not wait for DSR.
  state.fOutxDsrFlow = FALSE;
  state.fDtrControl = DTR_CONTROL_ENABLE;
  // With this on, the driver would drop bytes that arrive while DSR is off.
  state.fDsrSensitivity = FALSE;
  state.fOutX = FALSE;
  state.fInX = FALSE;
  state.fErrorChar = FALSE;
  // Zero bytes are data in a binary frame and must not be stripped.
  state.fNull = FALSE;
  state.fRtsControl = RTS_CONTROL_ENABLE;
  // If set, a line error would block further transfers until ClearCommError is called.
  state.fAbortOnError = FALSE;
  if (!::SetCommState(AsHandle(handle_), &state)) return false;

  // A driver may keep other settings than those asked for; look at what it holds.
  DCB actual{};
  actual.DCBlength = sizeof actual;
  if (!::GetCommState(AsHandle(handle_), &actual)) return false;
  return actual.BaudRate == CBR_9600 && actual.ByteSize == 8 && actual.Parity == NOPARITY &&
         actual.StopBits == ONESTOPBIT && !actual.fOutxCtsFlow && !actual.fOutxDsrFlow &&
         !actual.fOutX && !actual.fInX;
}

bool SystemSerialPort::Dsr() {
  RequireOpen();
  DWORD lines = 0;
  if (!::GetCommModemStatus(AsHandle(handle_), &lines)) {
    const DWORD error = ::GetLastError();
    if (IsGoneError(error)) Fail("GetCommModemStatus", error);
    return false;  // a driver without modem lines
  }
  return (lines & MS_DSR_ON) != 0;
}

void SystemSerialPort::Discard() {
  RequireOpen();
  if (!::PurgeComm(AsHandle(handle_),
                   PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR)) {
    Fail("PurgeComm", ::GetLastError());
  }
}

bool SystemSerialPort::Write(std::span<const std::uint8_t> bytes) {
  RequireOpen();
  COMMTIMEOUTS timeouts = Timeouts(std::chrono::milliseconds(0));
  if (!::SetCommTimeouts(AsHandle(handle_), &timeouts)) Fail("SetCommTimeouts", ::GetLastError());
  DWORD written = 0;
  if (!::WriteFile(AsHandle(handle_), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                   nullptr)) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_TIMEOUT) Fail("WriteFile", error);
  }
  // ERROR_TIMEOUT ends up here too: 5 of 8 bytes written gives false.
  return written == bytes.size();
}

std::size_t SystemSerialPort::Read(std::span<std::uint8_t> buffer,
                                   std::chrono::milliseconds total_timeout) {
  RequireOpen();
  if (buffer.empty()) return 0;
  // The port keeps the time-outs set last, perhaps by a Write, so they are set anew for each read.
  COMMTIMEOUTS timeouts = Timeouts(total_timeout);
  if (!::SetCommTimeouts(AsHandle(handle_), &timeouts)) Fail("SetCommTimeouts", ::GetLastError());
  DWORD got = 0;
  if (!::ReadFile(AsHandle(handle_), buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                  nullptr)) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_TIMEOUT) Fail("ReadFile", error);
  }
  // May be less than asked for: 3 of 8 bytes within the time gives 3.
  return got;
}

void SystemSerialPort::Close() noexcept {
  if (handle_ == kNoHandle) return;
  // Best effort: on a device that is gone these fail, and closing must still happen.
  ::PurgeComm(AsHandle(handle_), PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
  ::EscapeCommFunction(AsHandle(handle_), CLRDTR);
  ::EscapeCommFunction(AsHandle(handle_), CLRRTS);
  ::CloseHandle(AsHandle(handle_));
  // Makes a second Close do nothing, so a handle value that Windows has reused is not closed by
  // mistake.
  handle_ = kNoHandle;
}

void SystemSerialPort::RequireOpen() const {
  if (handle_ == kNoHandle) throw Error("serial port is not open");
}

void SystemSerialPort::Fail(const char* what, unsigned long error) const {
  if (IsGoneError(error)) throw PortGoneError(path_ + ": device gone: " + ErrorText(error));
  throw Error(path_ + ": " + what + ": " + ErrorText(error));
}

}  // namespace ionlog

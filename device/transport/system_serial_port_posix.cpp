#include "device/transport/system_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>

namespace ionlog {
namespace {

using SteadyClock = std::chrono::steady_clock;

std::string ErrorText(int error) { return std::generic_category().message(error); }

// Errors with which a driver tells that its device has been unplugged or hung up.
bool IsGoneError(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

// A driver without modem lines rejects the modem-line requests with one of these.
bool IsNoModemLinesError(int error) { return error == ENOTTY || error == EINVAL; }

// Opens, locks and prepares the terminal at `path`; throws PortOpenError when it cannot be used.
int OpenTerminal(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw PortOpenError(path + ": " + ErrorText(errno));
  auto refuse = [&](const std::string& why) {
    ::close(fd);
    throw PortOpenError(path + ": " + why);
  };
  if (!::isatty(fd)) refuse("not a terminal");
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    refuse(errno == EWOULDBLOCK ? std::string("in use") : ErrorText(errno));
  }
  if (::ioctl(fd, TIOCEXCL) != 0) refuse(ErrorText(errno));
  const int lines = TIOCM_DTR | TIOCM_RTS;
  if (::ioctl(fd, TIOCMBIS, &lines) != 0 && !IsNoModemLinesError(errno)) refuse(ErrorText(errno));
  if (::tcflush(fd, TCIOFLUSH) != 0) refuse(ErrorText(errno));
  return fd;
}

// Throws Error (or PortGoneError) for a failed call `what` on the port at `path`.
[[noreturn]] void FailOn(const std::string& path, const char* what, int error) {
  if (IsGoneError(error)) throw PortGoneError(path + ": device gone: " + ErrorText(error));
  throw Error(path + ": " + what + ": " + ErrorText(error));
}

// Waits until the port's descriptor `fd` is ready for `events` or the deadline has passed; false
// on time-out.
bool WaitReady(int fd, const std::string& path, short events, SteadyClock::time_point deadline) {
  for (;;) {
    const auto remaining = std::max(deadline - SteadyClock::now(), SteadyClock::duration::zero());
    // Rounded up, so that the wait never ends before the deadline.
    const auto wait_ms = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(wait_ms, INT_MAX)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      FailOn(path, "poll", errno);
    }
    if (ready == 0) {
      if (SteadyClock::now() < deadline) continue;  // never give up early
      return false;
    }
    if ((entry.revents & (POLLHUP | POLLERR)) != 0) {
      throw PortGoneError(path + ": device gone: the line hung up");
    }
    if ((entry.revents & POLLNVAL) != 0) FailOn(path, "poll", EBADF);
    if ((entry.revents & events) != 0) return true;
  }
}

}  // namespace

SystemSerialPort::~SystemSerialPort() { Close(); }

std::string SystemSerialPort::DevicePath(std::string_view name) {
  if (name.empty() || name.find('/') != name.npos) return std::string(name);
  return "/dev/" + std::string(name);
}

void SystemSerialPort::Open(const std::string& name) {
  Close();
  if (name.empty()) throw PortOpenError("no port name");
  path_ = DevicePath(name);
  handle_ = OpenTerminal(path_);
}

bool SystemSerialPort::Configure() {
  RequireOpen();
  const int fd = static_cast<int>(handle_);
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) return false;
  ::cfmakeraw(&settings);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  settings.c_cflag |= CS8 | CLOCAL | CREAD;
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // Reads never block in the driver: poll() does the waiting, with our own deadlines.
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  if (::cfsetispeed(&settings, B9600) != 0 || ::cfsetospeed(&settings, B9600) != 0) return false;
  if (::tcsetattr(fd, TCSANOW, &settings) != 0) return false;

  // tcsetattr succeeds when any one of the changes took, so look at what the driver kept.
  termios actual{};
  if (::tcgetattr(fd, &actual) != 0) return false;
  const tcflag_t frame_bits = CSIZE | PARENB | CSTOPB | CRTSCTS;
  if ((actual.c_cflag & frame_bits) != CS8 || ::cfgetispeed(&actual) != B9600 ||
      ::cfgetospeed(&actual) != B9600 || (actual.c_iflag & (IXON | IXOFF)) != 0) {
    return false;
  }
  const int lines = TIOCM_DTR | TIOCM_RTS;
  if (::ioctl(fd, TIOCMBIS, &lines) != 0 && !IsNoModemLinesError(errno)) return false;
  return true;
}

bool SystemSerialPort::Dsr() {
  RequireOpen();
  const int fd = static_cast<int>(handle_);
  int lines = 0;
  if (::ioctl(fd, TIOCMGET, &lines) != 0) {
    if (IsNoModemLinesError(errno)) return false;
    Fail("TIOCMGET", errno);
  }
  return (lines & TIOCM_DSR) != 0;
}

void SystemSerialPort::Discard() {
  RequireOpen();
  const int fd = static_cast<int>(handle_);
  if (::tcflush(fd, TCIOFLUSH) != 0) Fail("tcflush", errno);
}

bool SystemSerialPort::Write(std::span<const std::uint8_t> bytes) {
  RequireOpen();
  const int fd = static_cast<int>(handle_);
  const auto deadline = SteadyClock::now() + kWriteTimeout;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) Fail("write", errno);
    if (!WaitReady(fd, path_, POLLOUT, deadline)) return false;
  }
  return true;
}

std::size_t SystemSerialPort::Read(std::span<std::uint8_t> buffer,
                                   std::chrono::milliseconds total_timeout) {
  RequireOpen();
  const int fd = static_cast<int>(handle_);
  const auto deadline = SteadyClock::now() + total_timeout;
  std::size_t got = 0;
  while (got < buffer.size()) {
    if (!WaitReady(fd, path_, POLLIN, deadline)) break;
    const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      Fail("read", errno);
    } else if (SteadyClock::now() >= deadline) {
      // Readable but empty (raw mode returns 0 at once): the time is up all the same.
      break;
    }
  }
  return got;
}

void SystemSerialPort::Close() noexcept {
  if (handle_ == kNoHandle) return;
  const int fd = static_cast<int>(handle_);
  // Best effort: on a device that is gone these fail, and closing must still happen.
  ::tcflush(fd, TCIOFLUSH);
  const int lines = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(fd, TIOCMBIC, &lines);
  // The exclusive flag stays on the terminal after close; clear it so the port can be reopened.
  ::ioctl(fd, TIOCNXCL);
  ::close(fd);  // also releases the flock
  handle_ = kNoHandle;
}

void SystemSerialPort::RequireOpen() const {
  if (handle_ == kNoHandle) throw Error("serial port is not open");
}

void SystemSerialPort::Fail(const char* what, unsigned long error) const {
  FailOn(path_, what, static_cast<int>(error));
}

}  // namespace ionlog

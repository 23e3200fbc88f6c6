#include "device/posix_serial_port.h"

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

}  // namespace

PosixSerialPort::~PosixSerialPort() { Close(); }

std::string PosixSerialPort::DevicePath(std::string_view name) {
  if (name.empty() || name.find('/') != name.npos) return std::string(name);
  return "/dev/" + std::string(name);
}

void PosixSerialPort::Open(const std::string& name) {
  Close();
  if (name.empty()) throw PortOpenError("no port name");
  path_ = DevicePath(name);
  fd_ = OpenFd();
}

int PosixSerialPort::OpenFd() const {
  const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw PortOpenError(path_ + ": " + ErrorText(errno));
  auto refuse = [&](const std::string& why) {
    ::close(fd);
    throw PortOpenError(path_ + ": " + why);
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

bool PosixSerialPort::Configure() {
  if (fd_ < 0) throw Error("serial port is not open");
  termios settings{};
  if (::tcgetattr(fd_, &settings) != 0) return false;
  ::cfmakeraw(&settings);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  settings.c_cflag |= CS8 | CLOCAL | CREAD;
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // Reads never block in the driver: poll() does the waiting, with our own deadlines.
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  if (::cfsetispeed(&settings, B9600) != 0 || ::cfsetospeed(&settings, B9600) != 0) return false;
  if (::tcsetattr(fd_, TCSANOW, &settings) != 0) return false;

  // tcsetattr succeeds when any one of the changes took, so look at what the driver kept.
  termios actual{};
  if (::tcgetattr(fd_, &actual) != 0) return false;
  const tcflag_t frame_bits = CSIZE | PARENB | CSTOPB | CRTSCTS;
  if ((actual.c_cflag & frame_bits) != CS8 || ::cfgetispeed(&actual) != B9600 ||
      ::cfgetospeed(&actual) != B9600 || (actual.c_iflag & (IXON | IXOFF)) != 0) {
    return false;
  }
  const int lines = TIOCM_DTR | TIOCM_RTS;
  if (::ioctl(fd_, TIOCMBIS, &lines) != 0 && !IsNoModemLinesError(errno)) return false;
  return true;
}

bool PosixSerialPort::Dsr() {
  if (fd_ < 0) throw Error("serial port is not open");
  int lines = 0;
  if (::ioctl(fd_, TIOCMGET, &lines) != 0) {
    if (IsNoModemLinesError(errno)) return false;
    Fail("TIOCMGET", errno);
  }
  return (lines & TIOCM_DSR) != 0;
}

void PosixSerialPort::Discard() {
  if (fd_ < 0) throw Error("serial port is not open");
  if (::tcflush(fd_, TCIOFLUSH) != 0) Fail("tcflush", errno);
}

bool PosixSerialPort::Write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) throw Error("serial port is not open");
  const auto deadline = SteadyClock::now() + kWriteTimeout;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) Fail("write", errno);
    if (!WaitReady(POLLOUT, deadline)) return false;
  }
  return true;
}

std::size_t PosixSerialPort::Read(std::span<std::uint8_t> buffer,
                                  std::chrono::milliseconds total_timeout) {
  if (fd_ < 0) throw Error("serial port is not open");
  const auto deadline = SteadyClock::now() + total_timeout;
  std::size_t got = 0;
  while (got < buffer.size()) {
    if (!WaitReady(POLLIN, deadline)) break;
    const ssize_t n = ::read(fd_, buffer.data() + got, buffer.size() - got);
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

void PosixSerialPort::Close() noexcept {
  if (fd_ < 0) return;
  // Best effort: on a device that is gone these fail, and closing must still happen.
  ::tcflush(fd_, TCIOFLUSH);
  const int lines = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(fd_, TIOCMBIC, &lines);
  // The exclusive flag stays on the terminal after close; clear it so the port can be reopened.
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);  // also releases the flock
  fd_ = -1;
}

void PosixSerialPort::Fail(const char* what, int error) const {
  if (IsGoneError(error)) throw PortGoneError(path_ + ": device gone: " + ErrorText(error));
  throw Error(path_ + ": " + what + ": " + ErrorText(error));
}

bool PosixSerialPort::WaitReady(short events, SteadyClock::time_point deadline) const {
  for (;;) {
    const auto remaining = std::max(deadline - SteadyClock::now(), SteadyClock::duration::zero());
    // Rounded up, so that the wait never ends before the deadline.
    const auto wait_ms = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
    pollfd entry{fd_, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(wait_ms, INT_MAX)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      Fail("poll", errno);
    }
    if (ready == 0) {
      if (SteadyClock::now() < deadline) continue;  // never give up early
      return false;
    }
    if ((entry.revents & (POLLHUP | POLLERR)) != 0) {
      throw PortGoneError(path_ + ": device gone: the line hung up");
    }
    if ((entry.revents & POLLNVAL) != 0) Fail("poll", EBADF);
    if ((entry.revents & events) != 0) return true;
  }
}

}  // namespace ionlog

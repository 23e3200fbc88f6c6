/*
 * Runs the POSIX serial port class against a pseudo-terminal instead of real hardware. The port
 * opens the slave side by its path, while the test acts as the far end by writing, reading and
 * finally closing the master side. The fixture opens and configures the port before each of its
 * tests, so these begin with a raw line ready for use. The checks on names, refused opens and
 * unopened ports need no terminal pair and stand outside the fixture.
 */
#include "device/transport/system_serial_port.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace ionlog {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// A pseudo-terminal pair: the slave's path is opened as the port, the test plays the device on
// the master.
class PtyPair {
 public:
  // A constructor can't return a failure, so an early return leaves slave_path_ empty for ok() to
  // report. The slave can't be opened until grantpt and unlockpt have succeeded.
  PtyPair() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    char name[128] = {};
    if (::ptsname_r(master_, name, sizeof name) == 0) slave_path_ = name;
    // Raw on the device side too, so the bytes arrive as written.
    termios settings{};
    ::tcgetattr(master_, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(master_, TCSANOW, &settings);
  }
  ~PtyPair() { CloseMaster(); }

  // An open master is not proof enough: a failed unlockpt leaves master_ valid but the path empty.
  bool ok() const { return master_ >= 0 && !slave_path_.empty(); }
  const std::string& slave_path() const { return slave_path_; }

  void Send(const std::vector<std::uint8_t>& bytes) {
    // A failed ASSERT leaves just this helper; the calling test runs on with the failure recorded.
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // What the port has sent, waiting up to a second for `count` bytes.
  std::vector<std::uint8_t> Receive(std::size_t count) {
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < count) {
      pollfd entry{master_, POLLIN, 0};
      // The 1000 ms apply to each wait and start afresh after every chunk. On a time-out the
      // caller gets what has come so far.
      if (::poll(&entry, 1, 1000) <= 0) break;
      std::uint8_t chunk[64];
      // Capping the read at what is still missing leaves later bytes queued for the next Receive.
      const ssize_t n = ::read(master_, chunk, std::min(sizeof chunk, count - bytes.size()));
      if (n <= 0) break;
      bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
  }

  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    // Marking the descriptor as closed keeps the destructor from closing it again after a test has
    // hung up the line.
    master_ = -1;
  }

 private:
  int master_ = -1;
  std::string slave_path_;
};

// Waits (up to a second) until input is readable on `path`, without taking it.
bool InputArrived(const std::string& path) {
  // This relies on a plain open() of the slave succeeding while port_ holds it, as does the
  // termios check below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  pollfd entry{fd, POLLIN, 0};
  const bool ready = ::poll(&entry, 1, 1000) == 1;
  ::close(fd);
  return ready;
}

class SystemSerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a port that
    // isn't open and configured.
    ASSERT_TRUE(pty_.ok()) << "no pseudo-terminal available";
    port_.Open(pty_.slave_path());
    ASSERT_TRUE(port_.IsOpen());
    ASSERT_TRUE(port_.Configure());
  }

  PtyPair pty_;
  // Declared after pty_ and so destroyed before it: the port closes while the master still exists.
  SystemSerialPort port_;
};

TEST(SystemSerialPortNameTest, ListedNamesLiveInDevAndPathsAreKept) {
  EXPECT_EQ(SystemSerialPort::DevicePath("ttyUSB0"), "/dev/ttyUSB0");
  EXPECT_EQ(SystemSerialPort::DevicePath("/dev/pts/3"), "/dev/pts/3");
  EXPECT_EQ(SystemSerialPort::DevicePath("./tty"), "./tty");
  EXPECT_EQ(SystemSerialPort::DevicePath("/dev/serial/by-id/usb-meter"),
            "/dev/serial/by-id/usb-meter");
  // A slash anywhere in the name marks it as a path, not just one at the front.
  EXPECT_EQ(SystemSerialPort::DevicePath("pts/3"), "pts/3");
  EXPECT_EQ(SystemSerialPort::DevicePath(""), "");
}

TEST(SystemSerialPortOpenTest, RefusesWhatIsNoUsablePort) {
  // "null" becomes /dev/null, which exists and can be opened but is no terminal, and the last
  // entry is a regular file. A successful open() is therefore not enough to accept a port.
  const char* const kNames[] = {"", "ttyIonLogNoSuchPort", "/nonexistent/tty", "null",
                                IONLOG_TEST_DATA_DIR "/CMakeLists.txt"};
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    SystemSerialPort port;
    // EXPECT_THROW would check just the type; the message and the reason are wanted too.
    try {
      port.Open(name);
      ADD_FAILURE() << "opened";
    } catch (const PortOpenError& error) {
      EXPECT_STREQ(error.what(), "Error 10.12");
      EXPECT_FALSE(error.reason().empty());
    }
    EXPECT_FALSE(port.IsOpen());
  }
}

TEST_F(SystemSerialPortTest, ConfiguresRawNineThousandSixHundredEightNOne) {
  // Line settings belong to the terminal, not to a descriptor, so a second descriptor sees what
  // Configure() set through the port's own.
  const int fd = ::open(pty_.slave_path().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  termios settings{};
  ASSERT_EQ(::tcgetattr(fd, &settings), 0);
  ::close(fd);
  EXPECT_EQ(::cfgetispeed(&settings), B9600);
  EXPECT_EQ(::cfgetospeed(&settings), B9600);
  // One comparison covers four settings: with the mask applied, CS8 alone remains only if parity,
  // the second stop bit and RTS/CTS flow control are all off.
  EXPECT_EQ(settings.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
  EXPECT_EQ(settings.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(settings.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(settings.c_oflag & OPOST, 0u);
}

TEST_F(SystemSerialPortTest, WithoutModemLinesDsrIsOff) {
  // A pty has no modem lines: TIOCMGET is refused, which reads as DSR off.
  EXPECT_FALSE(port_.Dsr());
}

TEST_F(SystemSerialPortTest, WritesAndReadsBytesUnchanged) {
  // 0x0A, 0x0D, 0x11, 0x13 and 0xFF would be altered or eaten by a line not in raw mode.
  const std::vector<std::uint8_t> request = {0x21, 0x0A, 0x0D, 0x11, 0x13, 0x7F, 0xFF, 0x00, 0x7C};
  ASSERT_TRUE(port_.Write(request));
  EXPECT_EQ(pty_.Receive(request.size()), request);

  // Ten bytes, taken in three steps: 1 by ReadByte, 4 by the first Read and the remaining 5 by the
  // second.
  pty_.Send({0x40, 0x0D, 0x0A, 0x13, 0x11, 0x03, 0xFF, 0x00, 0x01, 0x02});
  EXPECT_EQ(port_.ReadByte(milliseconds{1000}), std::optional<std::uint8_t>(0x40));
  std::array<std::uint8_t, 4> part{};
  ASSERT_EQ(port_.Read(part, milliseconds{1000}), 4u);
  EXPECT_THAT(part, ElementsAre(0x0D, 0x0A, 0x13, 0x11));
  // Bytes beyond the count asked for stay queued for the next read.
  std::array<std::uint8_t, 8> rest{};
  ASSERT_EQ(port_.Read(rest, milliseconds{50}), 5u);
  EXPECT_THAT(std::span(rest).first(5), ElementsAre(0x03, 0xFF, 0x00, 0x01, 0x02));
}

TEST_F(SystemSerialPortTest, ReadsGiveUpWhenTheTimeOutHasPassed) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port_.ReadByte(milliseconds{20}), std::nullopt);
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds{20});

  pty_.Send({1, 2, 3});
  // There is room for 29 bytes but just 3 come, so the read must wait out its 30 ms and then
  // return the partial count.
  std::array<std::uint8_t, 29> body{};
  const auto read_start = std::chrono::steady_clock::now();
  EXPECT_EQ(port_.Read(body, milliseconds{30}), 3u);
  EXPECT_GE(std::chrono::steady_clock::now() - read_start, milliseconds{30});
  EXPECT_THAT(std::span(body).first(3), ElementsAre(1, 2, 3));
}

TEST_F(SystemSerialPortTest, ReadTimeOutCountsFromTheStartNotFromTheLastByte) {
  // A byte every 5 ms for up to 3 s: with a time-out counted from the last byte the read would
  // run until the trickle stops; counted from the start it returns while the trickle still runs.
  std::atomic<bool> reader_done = false;
  std::atomic<bool> trickle_ended = false;
  std::thread trickle([&] {
    for (int i = 0; i < 600 && !reader_done; ++i) {
      pty_.Send({static_cast<std::uint8_t>(i)});
      std::this_thread::sleep_for(milliseconds{5});
    }
    trickle_ended = true;
  });
  // Larger than the 600 bytes the trickle can send, so a full buffer can't be what ends the read.
  std::array<std::uint8_t, 1000> buffer{};
  const std::size_t got = port_.Read(buffer, milliseconds{40});
  // Must be sampled before reader_done is set, because that flag also ends the trickle and would
  // make trickle_ended true in either case.
  const bool ended_before_reader = trickle_ended;
  reader_done = true;
  trickle.join();
  EXPECT_FALSE(ended_before_reader);
  EXPECT_LT(got, 600u);
}

TEST_F(SystemSerialPortTest, DiscardDropsPendingInput) {
  pty_.Send({0x40, 1, 2, 3});
  // Without this wait Discard() could run before the bytes reach the slave, and they would then
  // turn up in the read below.
  ASSERT_TRUE(InputArrived(pty_.slave_path()));
  port_.Discard();
  EXPECT_EQ(port_.ReadByte(milliseconds{20}), std::nullopt);
  // A fresh byte shows that discarding emptied the queue without disturbing the line.
  pty_.Send({0x55});
  EXPECT_EQ(port_.ReadByte(milliseconds{1000}), std::optional<std::uint8_t>(0x55));
}

TEST_F(SystemSerialPortTest, IsExclusiveUntilClosed) {
  SystemSerialPort second;
  try {
    second.Open(pty_.slave_path());
    ADD_FAILURE() << "opened twice";
  } catch (const PortOpenError& error) {
    EXPECT_STREQ(error.what(), "Error 10.12");
  }
  EXPECT_FALSE(second.IsOpen());

  port_.Close();
  EXPECT_FALSE(port_.IsOpen());
  port_.Close();  // closing twice is harmless
  // The same object that was refused can open the port once the first has let go.
  second.Open(pty_.slave_path());
  EXPECT_TRUE(second.IsOpen());
  EXPECT_TRUE(second.Configure());
}

TEST_F(SystemSerialPortTest, EveryOperationReportsAHungUpLineAsGone) {
  // Closing the master hangs up the slave, which stands for an unplugged device.
  pty_.CloseMaster();
  EXPECT_THROW(port_.ReadByte(milliseconds{1000}), PortGoneError);
  std::array<std::uint8_t, 4> buffer{};
  EXPECT_THROW(port_.Read(buffer, milliseconds{1000}), PortGoneError);
  const std::array<std::uint8_t, 2> request = {0x21, 0x7C};
  EXPECT_THROW(port_.Write(request), PortGoneError);
  // On a live pseudo-terminal Dsr() returns false, so a missing modem line and a lost device must
  // be told apart.
  EXPECT_THROW(port_.Dsr(), PortGoneError);
  EXPECT_THROW(port_.Discard(), PortGoneError);
  port_.Close();
  EXPECT_FALSE(port_.IsOpen());
}

TEST(SystemSerialPortClosedTest, UseWithoutOpenIsAnError) {
  SystemSerialPort port;
  std::array<std::uint8_t, 1> byte{};
  EXPECT_FALSE(port.IsOpen());
  EXPECT_THROW(port.Configure(), Error);
  EXPECT_THROW(port.Dsr(), Error);
  EXPECT_THROW(port.Write(byte), Error);
  EXPECT_THROW(port.Read(byte, milliseconds{1}), Error);
  EXPECT_NO_THROW(port.Close());
}

}  // namespace
}  // namespace ionlog

// SystemSerialPort against COM ports of Wine mapped to pseudo-terminals that socat joins (set up by
// scripts/windows.sh, which names them in the environment): IONLOG_TEST_COM_PORT and
// IONLOG_TEST_COM_PEER are the two ends of one line, IONLOG_TEST_GONE_PORT a line whose far end
// goes away after the first byte it receives.
#include "device/transport/system_serial_port.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "device/transport/serial_port_names.h"
#include "support/temp_dir.h"

namespace ionlog {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

HANDLE AsHandle(const SystemSerialPort& port) {
  return reinterpret_cast<HANDLE>(port.native_handle());
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

TEST(SystemSerialPortNameTest, ListedNamesBecomeDevicePathsAndDevicePathsAreKept) {
  EXPECT_EQ(SystemSerialPort::DevicePath("COM3"), "\\\\.\\COM3");
  EXPECT_EQ(SystemSerialPort::DevicePath("COM12"), "\\\\.\\COM12");
  EXPECT_EQ(SystemSerialPort::DevicePath("\\\\.\\COM4"), "\\\\.\\COM4");
  EXPECT_EQ(SystemSerialPort::DevicePath(""), "");
}

TEST(SystemSerialPortOpenTest, RefusesWhatIsNoUsablePort) {
  TempDir dir;
  std::string file = dir.File("not-a-port");
  std::ofstream(file) << "data";
  for (char& c : file) c = c == '/' ? '\\' : c;
  for (const std::string& name : {std::string(), std::string("COM99"), "\\\\?\\" + file}) {
    SCOPED_TRACE(name);
    SystemSerialPort port;
    EXPECT_THROW(port.Open(name), PortOpenError);
    EXPECT_FALSE(port.IsOpen());
  }
}

TEST(SystemSerialPortClosedTest, UseWithoutOpenIsAnError) {
  SystemSerialPort port;
  std::array<std::uint8_t, 1> byte{};
  EXPECT_THROW(port.Configure(), Error);
  EXPECT_THROW(port.Dsr(), Error);
  EXPECT_THROW(port.Discard(), Error);
  EXPECT_THROW(port.Write(byte), Error);
  EXPECT_THROW(port.Read(byte, milliseconds(1)), Error);
  EXPECT_NO_THROW(port.Close());
}

class SystemSerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = Environment("IONLOG_TEST_COM_PORT");
    peer_name_ = Environment("IONLOG_TEST_COM_PEER");
    if (name_.empty() || peer_name_.empty()) {
      GTEST_SKIP() << "no COM port pair (scripts/windows.sh maps one to a socat line)";
    }
    port_.Open(name_);
    ASSERT_TRUE(port_.Configure());
    peer_.Open(peer_name_);
    ASSERT_TRUE(peer_.Configure());
  }

  // Waits until the port holds `count` received bytes that nobody has read.
  bool WaitForInput(SystemSerialPort& port, DWORD count) {
    const auto deadline = SteadyClock::now() + std::chrono::seconds(5);
    while (SteadyClock::now() < deadline) {
      COMSTAT status{};
      DWORD errors = 0;
      if (ClearCommError(AsHandle(port), &errors, &status) && status.cbInQue >= count) {
        return true;
      }
      Sleep(1);
    }
    return false;
  }

  std::string name_, peer_name_;
  SystemSerialPort port_, peer_;
};

TEST_F(SystemSerialPortTest, ListedInTheRegistry) {
  const std::vector<std::string> names = ListSerialPortNames();
  EXPECT_NE(std::find(names.begin(), names.end(), name_), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), peer_name_), names.end());
}

TEST_F(SystemSerialPortTest, ConfiguresNineThousandSixHundredEightNOneWithoutFlowControl) {
  DCB state{};
  state.DCBlength = sizeof state;
  ASSERT_TRUE(GetCommState(AsHandle(port_), &state));
  EXPECT_EQ(state.BaudRate, 9600u);
  EXPECT_EQ(state.ByteSize, 8);
  EXPECT_EQ(state.Parity, NOPARITY);
  EXPECT_EQ(state.StopBits, ONESTOPBIT);
  EXPECT_FALSE(state.fOutxCtsFlow);
  EXPECT_FALSE(state.fOutxDsrFlow);
  EXPECT_FALSE(state.fOutX);
  EXPECT_FALSE(state.fInX);
}

TEST_F(SystemSerialPortTest, WithoutModemLinesDsrIsOff) {
  // A pseudo-terminal has no modem lines, as some adapters have none.
  EXPECT_FALSE(port_.Dsr());
}

TEST_F(SystemSerialPortTest, WritesAndReadsEveryByteUnchanged) {
  std::vector<std::uint8_t> bytes(256);
  std::iota(bytes.begin(), bytes.end(), 0);  // 0x00, 0x0A, 0x0D, 0x11, 0x13, 0x1A, 0xFF among them
  ASSERT_TRUE(port_.Write(bytes));
  std::vector<std::uint8_t> got(bytes.size());
  EXPECT_EQ(peer_.Read(got, milliseconds(2000)), bytes.size());
  EXPECT_EQ(got, bytes);

  const std::array<std::uint8_t, 1> reply{0x40};
  ASSERT_TRUE(peer_.Write(reply));
  EXPECT_EQ(port_.ReadByte(milliseconds(2000)), std::optional<std::uint8_t>(0x40));
}

TEST_F(SystemSerialPortTest, ReadsGiveUpWhenTheTimeOutHasPassed) {
  std::array<std::uint8_t, 4> buffer{};
  const auto start = SteadyClock::now();
  EXPECT_EQ(port_.Read(buffer, milliseconds(150)), 0u);
  EXPECT_GE(SteadyClock::now() - start, milliseconds(140));  // the driver's clock ticks coarser
  EXPECT_EQ(port_.ReadByte(milliseconds(0)), std::nullopt);

  // Fewer bytes than asked for: what came, once the whole time is up.
  const std::array<std::uint8_t, 2> two{1, 2};
  ASSERT_TRUE(peer_.Write(two));
  ASSERT_TRUE(WaitForInput(port_, 2));
  EXPECT_EQ(port_.Read(buffer, milliseconds(100)), 2u);
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[1], 2);
}

TEST_F(SystemSerialPortTest, DiscardDropsPendingInput) {
  const std::array<std::uint8_t, 3> bytes{7, 8, 9};
  ASSERT_TRUE(peer_.Write(bytes));
  ASSERT_TRUE(WaitForInput(port_, 3));
  port_.Discard();
  std::array<std::uint8_t, 3> buffer{};
  EXPECT_EQ(port_.Read(buffer, milliseconds(50)), 0u);
}

// Wine announces itself through an export of its ntdll.
bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST_F(SystemSerialPortTest, IsExclusiveUntilClosed) {
  SystemSerialPort second;
  if (RunningUnderWine()) {
    try {
      second.Open(name_);
    } catch (const PortOpenError&) {
      FAIL() << "Wine refused a second open; this test can now run as on Windows";
    }
    GTEST_SKIP() << "Wine does not enforce share mode 0 on a COM port: Windows refuses the second "
                    "open, which only a real Windows machine shows";
  }
  EXPECT_THROW(second.Open(name_), PortOpenError);
  port_.Close();
  EXPECT_NO_THROW(second.Open(name_));
}

TEST(SystemSerialPortGoneTest, EveryOperationReportsAVanishedDeviceAsGone) {
  const std::string name = Environment("IONLOG_TEST_GONE_PORT");
  if (name.empty()) GTEST_SKIP() << "no vanishing COM port (scripts/windows.sh maps one)";
  SystemSerialPort port;
  port.Open(name);
  ASSERT_TRUE(port.Configure());
  // The far end goes away once it has this byte.
  const std::array<std::uint8_t, 1> byte{0x55};
  ASSERT_TRUE(port.Write(byte));
  std::array<std::uint8_t, 1> buffer{};
  const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
  bool gone = false;
  // Under Wine a read of the hung-up line only times out; the write reports it, and a worker
  // writes its request on every pass.
  while (!gone && SteadyClock::now() < deadline) {
    try {
      port.Read(buffer, milliseconds(100));
      port.Write(byte);
    } catch (const PortGoneError&) {
      gone = true;
    }
  }
  ASSERT_TRUE(gone);
  EXPECT_THROW(port.Write(byte), PortGoneError);
  EXPECT_NO_THROW(port.Close());
}

}  // namespace
}  // namespace ionlog

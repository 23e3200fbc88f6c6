/*
 * Covers the serial port list from finding the names to choosing one. Ordering, start-up selection
 * and caption lookup are tested on plain lists of names. SysfsTest builds a small imitation of the
 * tty class folder and passes its path to ListSysfsSerialPorts, so the results do not depend on
 * the ports of the machine running the tests.
 */
#include "app/port_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "device/transport/serial_port_names.h"

namespace ionlog {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Names = std::vector<std::string>;

TEST(PortListTest, OrdersByLengthThenAlphabeticallyIgnoringCase) {
  struct Case {
    const char* what;
    Names names;
    Names expected;
  };
  // COM10 has 5 characters and stays, while COM100 with 6 and C1 with 2 are dropped. Comparing
  // lengths first puts COM2 before COM10, which plain alphabetical order would reverse.
  const Case cases[] = {
      {"registry example",
       {"COM10", "COM2", "COM1", "COM100", "COM3"},
       {"COM1", "COM2", "COM3", "COM10"}},
      {"lengths 3, 4 and 5 mixed",
       {"COM12", "com3", "ABC", "COM", "Com2", "COM10", "aux", "COM4"},
       {"ABC", "aux", "COM", "Com2", "com3", "COM4", "COM10", "COM12"}},
      {"too short or a COM name too long", {"C1", "", "COM1", "COM100", "com1234"}, {"COM1"}},
      {"duplicates give one entry, the first met",
       {"COM2", "COM1", "com2", "COM1"},
       {"COM1", "COM2"}},
      {"tty names have no length window",
       {"ttyUSB10", "ttyUSB2", "ttyS0", "ttyACM0", "ttyUSB0", "ttyAMA0", "rfcomm0"},
       {"ttyS0", "rfcomm0", "ttyACM0", "ttyAMA0", "ttyUSB0", "ttyUSB2", "ttyUSB10"}},
      {"nothing registered", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OrderPortNames(c.names), c.expected) << c.what;
  }
}

TEST(PortListTest, StartUpSelection) {
  // The result is an index into the list. A stored name that is not listed falls back to 0, so
  // only an empty list gives no selection.
  const Names ports = {"COM1", "COM3", "COM10"};
  EXPECT_EQ(SelectPort(ports, "COM3"), 1u);
  EXPECT_EQ(SelectPort(ports, "com10"), 2u);  // Stored names compare ignoring case.
  EXPECT_EQ(SelectPort(ports, "COM7"), 0u);   // Not listed: the first port.
  EXPECT_EQ(SelectPort(ports, ""), 0u);
  EXPECT_EQ(SelectPort({}, "COM1"), std::nullopt);
}

TEST(PortListTest, CloseUpMarksTheFirstExactCaption) {
  const Names captions = {"COM1", "COM2", "COM2"};
  EXPECT_EQ(FindExactItem(captions, "COM2"), 1u);
  EXPECT_EQ(FindExactItem(captions, "com2"), std::nullopt);  // Letter case counts here.
  // Unlike SelectPort, this lookup has no fallback: without an exact match nothing is marked.
  EXPECT_EQ(FindExactItem(captions, ""), std::nullopt);
  EXPECT_EQ(FindExactItem({"250000", "125000", "19200", "9600"}, kLineBaudRate), 3u);
}

#if !defined(_WIN32)  // sysfs is Linux's; the Windows list is tested under Wine
class SysfsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so it needs a writable string; each test gets a folder of
    // its own.
    std::string pattern = (fs::temp_directory_path() / "port_list_test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "devices" / "usb1");
    fs::create_directories(root_ / "class" / "tty");
  }
  void TearDown() override { fs::remove_all(root_); }

  // A tty class entry; `device` makes it a real device, `type` is a serial_core UART type.
  void AddTty(const std::string& name, bool device, const char* type = nullptr) {
    fs::path entry = root_ / "class" / "tty" / name;
    fs::create_directory(entry);
    // The link's target must exist for the entry to resolve; all entries can share one, as only
    // its presence matters here.
    if (device) fs::create_directory_symlink(root_ / "devices" / "usb1", entry / "device");
    if (type != nullptr) std::ofstream(entry / "type") << type;
  }

  Names List() {
    Names names = ListSysfsSerialPorts((root_ / "class" / "tty").string());
    // Directory order is unspecified, so the names are sorted for a stable comparison.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root_;
};

TEST_F(SysfsTest, ListsRealPortsOnly) {
  AddTty("ttyUSB0", true);
  AddTty("ttyACM0", true);
  AddTty("ttyS0", true, "4\n");    // A 16550A.
  AddTty("ttyS1", true, "0\n");    // An 8250 slot without a UART.
  AddTty("ttyS2", true, "bad\n");  // Unreadable type: kept rather than hidden.
  AddTty("tty", false);
  AddTty("console", false);
  AddTty("ttyS3", false, "4\n");
  // ttyUSB0 has no type file and is still listed: only a type of 0 hides a real device. ttyS3 has
  // a valid type but no device link, so it is left out.
  EXPECT_THAT(List(), ElementsAre("ttyACM0", "ttyS0", "ttyS2", "ttyUSB0"));
  EXPECT_THAT(OrderPortNames(List()), ElementsAre("ttyS0", "ttyS2", "ttyACM0", "ttyUSB0"));
}

TEST_F(SysfsTest, MissingFolderGivesAnEmptyList) {
  // An existing but empty class folder and a path that does not exist both give an empty list,
  // without an exception.
  EXPECT_THAT(List(), IsEmpty());
  EXPECT_THAT(ListSysfsSerialPorts((root_ / "no" / "such").string()), IsEmpty());
}

#endif

}  // namespace
}  // namespace ionlog

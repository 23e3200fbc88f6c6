// The computer's name that the mirror puts into every row and the chart's report prints: the
// host name the system reports elsewhere, never empty on a working machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "platform/host_name.h"

namespace ionlog {
namespace {

#if defined(_WIN32)
std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}
#endif

TEST(HostNameTest, IsTheHostNameTheSystemReports) {
  const std::string name = ComputerName();
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(name.find('\0'), std::string::npos);
#if defined(_WIN32)
  // The NetBIOS name is the DNS host name upper-cased and cut to 15 characters.
  wchar_t netbios[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(::GetComputerNameW(netbios, &length));
  const std::string expected(netbios, netbios + length);  // ASCII, as host names are
  EXPECT_EQ(Upper(name).substr(0, 15), Upper(expected));
#else
  std::string expected;
  std::getline(std::ifstream("/proc/sys/kernel/hostname"), expected);
  EXPECT_EQ(name, expected);
#endif
}

}  // namespace
}  // namespace ionlog

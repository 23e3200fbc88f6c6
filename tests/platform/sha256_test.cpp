/*
 * Checks the SHA-256 digest against published values, the local time text with its UTC offset, and
 * the names of the user and the computer. The time test works in any time zone: it takes the text
 * apart and calculates back to UTC instead of expecting a fixed text.
 */
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>

#include "platform/host_name.h"
#include "platform/local_time.h"
#include "platform/user_name.h"

namespace ionlog {
namespace {

#if defined(_WIN32)
constexpr const char* kUserVariable = "USERNAME";
#else
constexpr const char* kUserVariable = "USER";
#endif

// The check values of FIPS 180-2 (appendix B) and of the empty message.
TEST(Sha256Test, GivesThePublishedDigests) {
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    // Labels a failure with the message's length, as one message has a million characters.
    SCOPED_TRACE(c.message.size());
    EXPECT_EQ(Sha256Hex(c.message), c.digest);
  }
}

TEST(IsoLocalTimeTest, NamesTheLocalTimeWithItsOffsetFromUtc) {
  const std::time_t moment = 1781700000;  // 2026-06-17 12:40:00 UTC
  const std::string text = IsoLocalTimeWithOffset(moment);
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(
      text, parts, std::regex(R"((\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)([+-])(\d\d):(\d\d))")))
      << text;
  // The local clock minus the offset is the UTC moment.
  std::tm local{};
  // std::tm counts years from 1900 and months from 0.
  local.tm_year = std::stoi(parts[1]) - 1900;
  local.tm_mon = std::stoi(parts[2]) - 1;
  local.tm_mday = std::stoi(parts[3]);
  local.tm_hour = std::stoi(parts[4]);
  local.tm_min = std::stoi(parts[5]);
  local.tm_sec = std::stoi(parts[6]);
  const int sign = parts[7] == "-" ? -1 : 1;
  // The sign covers the minutes too: "-03:30" is -(10800 + 1800) = -12600 seconds.
  const int offset = sign * (std::stoi(parts[8]) * 3600 + std::stoi(parts[9]) * 60);
  const LocalDateTime expected = ToLocalDateTime(moment);
  EXPECT_EQ(expected.hour, local.tm_hour);
  EXPECT_EQ(expected.day, local.tm_mday);
  const int local_seconds_of_day = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  const int utc_seconds_of_day = static_cast<int>(moment % 86400);
  // The local date can differ from the UTC date, so the times of day are compared modulo one day.
  // At +12:00 the local time is 00:40, and 2400 - 43200 - 45600 = -86400, which gives 0. Adding
  // 86400 before the second remainder keeps a negative difference from giving a negative result.
  EXPECT_EQ(((local_seconds_of_day - offset - utc_seconds_of_day) % 86400 + 86400) % 86400, 0);
}

TEST(AuditIdentityTest, TheSystemNamesTheUserAndTheComputer) {
  const std::string user = UserName();
  EXPECT_FALSE(user.empty());
  EXPECT_FALSE(ComputerName().empty());
  // The login shell's and Windows' own variables name the same account.
  if (const char* named = std::getenv(kUserVariable)) {
    // Compared only when the variable is set, since a process can run without it.
    EXPECT_EQ(user, named);
  }
}

}  // namespace
}  // namespace ionlog

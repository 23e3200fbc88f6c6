/*
 * Checks the strict reading of numbers from text and the loading and storing of little-endian
 * values. The parsers take the whole text or nothing: a blank, a unit or a second sign gives an
 * empty result, never the part that could be read.
 */
#include "platform/parse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "platform/byte_order.h"

namespace ionlog {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(ParseTest, WholeNumbers) {
  // The limit is the largest value allowed, and the negative side reaches one further: with 32767,
  // "-32768" passes while "32768" and "-32769" do not.
  struct Case {
    std::string_view text;
    int64_t limit;
    std::optional<int64_t> expected;
  };
  const Case cases[] = {
      {"706", kMax, 706},
      {"-32", kMax, -32},
      {"+5", kMax, 5},
      {"0", kMax, 0},
      {"007", kMax, 7},
      {"", kMax, std::nullopt},
      {"-", kMax, std::nullopt},
      {"+-5", kMax, std::nullopt},
      {" 5", kMax, std::nullopt},
      {"5 ", kMax, std::nullopt},
      {"12px", kMax, std::nullopt},
      {"1.5", kMax, std::nullopt},
      {"0x10", kMax, std::nullopt},
      {"9223372036854775807", kMax, kMax},
      {"-9223372036854775808", kMax, kMin},
      {"9223372036854775808", kMax, std::nullopt},
      {"-9223372036854775809", kMax, std::nullopt},
      {"00000000000000000000042", kMax, 42},  // more than nineteen digits
      {"32767", 32767, 32767},
      {"32768", 32767, std::nullopt},
      {"-32768", 32767, -32768},
      {"-32769", 32767, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseWholeNumber(c.text, c.limit), c.expected) << c.text;
  }
}

TEST(ParseTest, DecimalsUseAPointWhateverTheLocale) {
  EXPECT_EQ(ParseDecimal("7.25"), 7.25);
  EXPECT_EQ(ParseDecimal("+0.5"), 0.5);
  EXPECT_EQ(ParseDecimal("-1e3"), -1000.0);
  // Infinity and NaN are refused although the standard library's own parsers accept these words.
  for (std::string_view bad : {"", "7,25", "inf", "nan", "1.5 ", " 1.5", "+", "1.2.3"}) {
    EXPECT_EQ(ParseDecimal(bad), std::nullopt) << bad;
  }
}

TEST(ByteOrderTest, LittleEndianWhateverTheHost) {
  // The low byte comes first: 34 12 is 0x1234. The last four bytes are 0x40E00000, which as a
  // float is 1.75 x 4 = 7.
  const unsigned char bytes[] = {0x34, 0x12, 0x78, 0x56, 0x00, 0x00, 0xE0, 0x40};
  EXPECT_EQ(LoadU16Le(bytes), 0x1234);
  EXPECT_EQ(LoadU32Le(bytes), 0x56781234u);
  EXPECT_EQ(LoadF32Le(bytes + 4), 7.0f);

  char out[8] = {};
  StoreU16Le(0xBEEF, out);
  StoreU32Le(0x01020304u, out + 2);
  EXPECT_EQ(std::string_view(out, 6), std::string_view("\xEF\xBE\x04\x03\x02\x01", 6));
  StoreF32Le(-2.5f, out);
  EXPECT_EQ(LoadF32Le(out), -2.5f);
}

}  // namespace
}  // namespace ionlog

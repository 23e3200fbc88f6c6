/*
 * Pins down, character for character, the texts the formatting functions give for measured values,
 * temperatures, times and dates. Tables of singles and expected texts each run through one
 * parameterized test, so a new case needs just a new row. The unit code selects fixed or
 * scientific notation with its own padding and limits; plain tests then cover separators, NaN and
 * concurrent calls.
 */
#include "device/protocol/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace ionlog {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// One row of the value tables; the blanks in the expected text are part of what is compared.
struct ValueCase {
  std::uint8_t unit;
  float value;  // singles, as the meter sends them; widened exactly inside
  const char* expected;
};

// googletest calls this to describe a failing case. The unit is widened to int because a uint8_t
// would print as a character, and hexfloat tells neighbouring singles apart.
void PrintTo(const ValueCase& c, std::ostream* os) {
  *os << "unit " << int{c.unit} << " value " << std::hexfloat << c.value;
}

class FormatValueTextTest : public testing::TestWithParam<ValueCase> {};

TEST_P(FormatValueTextTest, FollowsTheRuleOfTheUnit) {
  const ValueCase& c = GetParam();
  EXPECT_EQ(FormatValueText(c.unit, c.value, "."), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    PValue, FormatValueTextTest,
    testing::Values(ValueCase{1, 7.0f, "7.00 "}, ValueCase{1, -0.5f, "-0.50 "},
                    ValueCase{1, 123.0f, "  -- "}, ValueCase{1, 99.99f, "99.99 "},
                    ValueCase{1, -99.99f, "-99.99 "},
                    ValueCase{1, std::nextafter(99.99f, 100.0f), "  -- "},  // just above 99.99
                    ValueCase{1, 99.995f, "  -- "}, ValueCase{1, 100.0f, "  -- "},
                    ValueCase{4, 12.345f, "12.35 "}, ValueCase{9, 0.0f, "0.00 "},
                    ValueCase{9, -0.0f, "-0.00 "}, ValueCase{1, 14.0f, "14.00 "}));

INSTANTIATE_TEST_SUITE_P(
    Millivolt, FormatValueTextTest,
    testing::Values(ValueCase{2, 5.0f, "  5.0 "}, ValueCase{2, 123.46f, "123.5 "},
                    ValueCase{2, 123.45f, "123.4 "},  // the single lies just below 123.45
                    ValueCase{14, -1500.0f, "-1500 "}, ValueCase{3, 1000.0f, "1000 "},
                    ValueCase{3, 999.99f, "1000.0 "},  // below 1000, rounds up to 1000.0
                    ValueCase{2, -999.9f, "-999.9 "}, ValueCase{2, -1000.0f, "-1000 "},
                    ValueCase{2, -5.0f, " -5.0 "}, ValueCase{2, -0.04f, " -0.0 "},
                    ValueCase{14, 12345.6f, "12346 "}, ValueCase{2, 3.0e9f, "3000000000 "}));

// Unit 15: two decimals padded to six characters before the final blank, so 5.0f gets two leading
// blanks and -40.0f none. 999.995f is already beyond the limit.
INSTANTIATE_TEST_SUITE_P(
    Celsius, FormatValueTextTest,
    testing::Values(ValueCase{15, 25.5f, " 25.50 "}, ValueCase{15, 1000.0f, "  -- "},
                    ValueCase{15, 999.99f, "999.99 "}, ValueCase{15, -999.99f, "-999.99 "},
                    ValueCase{15, 999.995f, "  -- "}, ValueCase{15, -40.0f, "-40.00 "},
                    ValueCase{15, 5.0f, "  5.00 "}));

INSTANTIATE_TEST_SUITE_P(Titre, FormatValueTextTest,
                         testing::Values(ValueCase{16, 3.25f, "3.25 "},
                                         ValueCase{16, 999.99f, "999.99 "},
                                         ValueCase{16, 1000.0f, "  -- "},
                                         ValueCase{16, -0.5f, "-0.50 "}));

// Units without a fixed rule, 200 and 255 among them, get two decimals and a three-digit exponent.
// Rounding can carry into the exponent: 99.99f is 9.999E+001 and becomes 1.00E+002.
INSTANTIATE_TEST_SUITE_P(
    Scientific, FormatValueTextTest,
    testing::Values(ValueCase{7, 0.0123f, "1.23E-002"}, ValueCase{0, 0.0f, "0.00E+000"},
                    ValueCase{5, -4560.0f, "-4.56E+003"}, ValueCase{12, 1.0f, "1.00E+000"},
                    ValueCase{6, 123456.0f, "1.23E+005"}, ValueCase{8, 1.0e10f, "1.00E+010"},
                    ValueCase{10, 9.995f, "9.99E+000"},  // the single lies below 9.995
                    ValueCase{11, 0.000999f, "9.99E-004"},
                    ValueCase{13, std::numeric_limits<float>::max(), "3.40E+038"},
                    ValueCase{17, std::numeric_limits<float>::denorm_min(), "1.40E-045"},
                    ValueCase{255, -0.0f, "-0.00E+000"}, ValueCase{200, 99.99f, "1.00E+002"}));

// Choices of our own: see format.h.
INSTANTIATE_TEST_SUITE_P(Infinity, FormatValueTextTest,
                         testing::Values(ValueCase{2, kInf, "+INF "}, ValueCase{14, -kInf, "-INF "},
                                         ValueCase{0, kInf, "+INF"}, ValueCase{7, -kInf, "-INF"},
                                         ValueCase{1, kInf, "  -- "}, ValueCase{15, -kInf, "  -- "},
                                         ValueCase{16, kInf, "  -- "}));

// Exactly halfway at the last decimal shown (only exactly representable values can be): ties go
// to the even digit, as printf does in C.
INSTANTIATE_TEST_SUITE_P(
    Ties, FormatValueTextTest,
    testing::Values(ValueCase{1, 0.125f, "0.12 "}, ValueCase{1, 0.375f, "0.38 "},
                    ValueCase{1, -0.125f, "-0.12 "}, ValueCase{2, 0.25f, "  0.2 "},
                    ValueCase{2, 0.75f, "  0.8 "}, ValueCase{3, 1000.5f, "1000 "},
                    ValueCase{3, 1001.5f, "1002 "}, ValueCase{0, 1.125f, "1.12E+000"},
                    ValueCase{0, 1.375f, "1.38E+000"}));

TEST(FormatValueText, UsesTheGivenDecimalSeparator) {
  EXPECT_EQ(FormatValueText(2, 5.0f, ","), "  5,0 ");
  EXPECT_EQ(FormatValueText(1, 7.0f, ","), "7,00 ");
  EXPECT_EQ(FormatValueText(7, 0.0123f, ","), "1,23E-002");
  EXPECT_EQ(FormatValueText(14, -1500.0f, ","), "-1500 ");
  // A separator of more than one byte (U+066B): the width still counts characters.
  EXPECT_EQ(FormatValueText(15, 25.5f, "\u066B"), " 25\u066B50 ");
}

// The value 1.5 is within the limits of each fixed unit, so dashes cannot blur the result for any
// of the 256 codes.
TEST(FormatValueText, FixedTextsEndInOneBlankAndScientificInNone) {
  for (int unit = 0; unit < 256; ++unit) {
    const std::string text = FormatValueText(static_cast<std::uint8_t>(unit), 1.5f, ".");
    // A unit that gains a fixed rule in the formatter must be added here too, or the loop stops at
    // it.
    const bool scientific =
        !(unit >= 1 && unit <= 4) && unit != 9 && unit != 14 && unit != 15 && unit != 16;
    ASSERT_EQ(text.back() == ' ', !scientific) << unit << " '" << text << "'";
    if (scientific) {
      ASSERT_EQ(text, "1.50E+000") << unit;
    }
  }
}

// NaN gives no text at all, not even the final blank, whatever its sign and in both notations.
TEST(FormatValueText, NaNGivesAnEmptyText) {
  EXPECT_EQ(FormatValueText(1, std::numeric_limits<float>::quiet_NaN(), "."), "");
  EXPECT_EQ(FormatValueText(0, -std::numeric_limits<float>::quiet_NaN(), "."), "");
}

// Threads ask for different separators at the same time, so a separator or buffer shared between
// calls could show up as a wrong text.
TEST(FormatValueText, IsThreadSafe) {
  std::vector<std::thread> threads;
  // Each thread writes to its own element and the vector keeps its size, so the counters need no
  // lock.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 2000; ++i) {
        if (FormatValueText(7, 0.0123f, t % 2 ? "," : ".") != (t % 2 ? "1,23E-002" : "1.23E-002")) {
          ++failures[t];
        }
      }
    });
  }
  // The joins order the threads' writes before the reads that follow.
  for (std::thread& thread : threads) thread.join();
  for (int failure : failures) EXPECT_EQ(failure, 0);
}

struct TemperatureCase {
  float temperature;
  const char* expected;
};

class FormatTemperatureTextTest : public testing::TestWithParam<TemperatureCase> {};

TEST_P(FormatTemperatureTextTest, TwoDecimalsAndDegreesOrABlank) {
  EXPECT_EQ(FormatTemperatureText(GetParam().temperature, "."), GetParam().expected);
}

// Up to 999.99 in magnitude the text has two decimals and no padding; beyond that, infinities
// included, it is a single blank instead of dashes.
INSTANTIATE_TEST_SUITE_P(
    Documented, FormatTemperatureTextTest,
    testing::Values(TemperatureCase{22.5f, "22.50 \u00B0C"},
                    TemperatureCase{-3.2f, "-3.20 \u00B0C"}, TemperatureCase{1000.0f, " "},
                    TemperatureCase{999.99f, "999.99 \u00B0C"},
                    TemperatureCase{-999.99f, "-999.99 \u00B0C"}, TemperatureCase{999.995f, " "},
                    TemperatureCase{0.0f, "0.00 \u00B0C"}, TemperatureCase{kInf, " "},
                    TemperatureCase{-kInf, " "}, TemperatureCase{0.125f, "0.12 \u00B0C"}));

TEST(FormatTemperatureText, UsesTheDecimalSeparatorAndGivesEmptyForNaN) {
  EXPECT_EQ(FormatTemperatureText(22.5f, ","), "22,50 \u00B0C");
  EXPECT_EQ(FormatTemperatureText(std::numeric_limits<float>::quiet_NaN(), "."), "");
}

// The year is shown modulo 100, so 2255 gives 55 and 2000 gives 00. The time separator is passed
// in, while the dots of the date are fixed.
TEST(FormatTimeAndDate, TwoDigitsEachWithTheSeparators) {
  EXPECT_EQ(FormatTimeText(14, 5, 9, ":"), "14:05:09");
  EXPECT_EQ(FormatTimeText(0, 0, 0, ":"), "00:00:00");
  EXPECT_EQ(FormatTimeText(23, 59, 59, "."), "23.59.59");
  EXPECT_EQ(FormatDateText(28, 2, 2009), "28.02.09");
  EXPECT_EQ(FormatDateText(1, 1, 2000), "01.01.00");
  EXPECT_EQ(FormatDateText(31, 12, 2255), "31.12.55");
  EXPECT_EQ(FormatDateText(7, 3, 2024), "07.03.24");
}

}  // namespace
}  // namespace ionlog

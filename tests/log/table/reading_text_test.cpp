/*
 * Checks the parsers that turn a log's value, temperature, date and time texts back into numbers,
 * fields and seconds. Tables of cases pair a text with its result, and an empty optional means a
 * gap, so a bad text must give nothing rather than zero or a partial reading. Some texts come from
 * the formatting functions, which ties reading to writing.
 */
#include "log/table/reading_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>

#include "device/protocol/format.h"

namespace ionlog {
namespace {

// Shared by the value and temperature tests; std::nullopt marks a text that must read as a gap.
struct NumberCase {
  std::string text;
  std::optional<double> expected;
};

TEST(ReadingTextTest, ValueTextsReadAsNumbersOrGaps) {
  // Spaces around the number are dropped but a tab is not, and decimals may follow a point or a
  // comma. What remains must be a finite decimal number, so 1E+999, too large for a double, is a
  // gap.
  const NumberCase cases[] = {
      {" 6.86 ", 6.86},
      {" 6,86 ", 6.86},
      {"-123.4 ", -123.4},
      {"4.05E+001", 40.5},
      {"4,05E+001", 40.5},
      {"-1.23E-002", -0.0123},
      {"+7", 7.0},
      {"1000 ", 1000.0},
      {"0.3", 0.3},
      {"-123456789.012345", -123456789.012345},
      {"1234567890.1234567", 1234567890.1234567},
      {"5.", 5.0},
      {".5", 0.5},
      {"  -- ", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"+INF", std::nullopt},
      {"-INF", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"six", std::nullopt},
      {"6.86 pH", std::nullopt},
      {"6.8.6", std::nullopt},
      {"0x1A", std::nullopt},
      {"1E+999", std::nullopt},
      {"-", std::nullopt},
      {"6.86\t", std::nullopt},
  };
  for (const NumberCase& c : cases) {
    // Doubles are compared exactly, so the parser must return the very double the literal stands
    // for. The quotes make stray spaces visible in a failure.
    EXPECT_EQ(ParseReadingNumber(c.text), c.expected) << '"' << c.text << '"';
  }
}

// The decimals a VALUE is written with, which the rounded statistics follow: its own text's,
// not those of the number it reads as ("7.00" has two though 7 has none).
TEST(ReadingTextTest, ValueTextsGiveTheDecimalsTheyAreWrittenWith) {
  struct DecimalsCase {
    std::string text;
    std::optional<double> value;
    int decimals = 0;
  };
  // The exponent shifts the count, which stops at zero: 4.05E+001 gives 2 - 1 = 1, -1,23E-002
  // gives 2 + 2 = 4, and 1.5e2 gives 0 rather than -1.
  const DecimalsCase cases[] = {
      {"7.00", 7.0, 2},        {"7", 7.0, 0},
      {"-0.125", -0.125, 3},   {" 12.3 ", 12.3, 1},
      {"6,860 ", 6.86, 3},     {"+7.50", 7.5, 2},
      {"4.05E+001", 40.5, 1},  {"-1,23E-002", -0.0123, 4},
      {"5E+003", 5000.0, 0},   {"1.5e2", 150.0, 0},
      {".5", 0.5, 1},          {"5.", 5.0, 0},
      {"  -- ", std::nullopt}, {"", std::nullopt},
      {"six", std::nullopt},
  };
  for (const DecimalsCase& c : cases) {
    SCOPED_TRACE('"' + c.text + '"');
    const std::optional<WrittenNumber> number = ParseReadingValue(c.text);
    // This agreement lets c.value be dereferenced below once number is known to hold a value.
    ASSERT_EQ(number.has_value(), c.value.has_value());
    EXPECT_EQ(ParseReadingNumber(c.text), c.value);
    if (!number) continue;
    EXPECT_EQ(number->value, *c.value);
    EXPECT_EQ(number->decimals, c.decimals);
  }
}

// Whatever the program writes for a unit under either decimal separator reads back as the
// single-precision value it wrote, to the digits the text keeps.
TEST(ReadingTextTest, TextsTheProgramWritesReadBack) {
  struct WriteCase {
    uint8_t unit;
    float value;
    double tolerance;
  };
  // Each tolerance is half a step of the last digit kept: 0.005 for two decimals, 5e-8 for
  // -1.234e-5 shortened to -1.23e-5.
  const WriteCase cases[] = {{1, 6.86f, 0.005},     {2, -123.45f, 0.05}, {2, 2500.0f, 0.5},
                             {15, 21.95f, 0.005},   {16, 3.5f, 0.005},   {0, 4.05e1f, 0.05},
                             {5, -1.234e-5f, 5e-8}, {7, 9.87e12f, 5e9}};
  for (const WriteCase& c : cases) {
    for (const char* separator : {".", ","}) {
      const std::string text = FormatValueText(c.unit, c.value, separator);
      const std::optional<double> number = ParseReadingNumber(text);
      ASSERT_TRUE(number.has_value()) << '"' << text << '"';
      EXPECT_NEAR(*number, c.value, c.tolerance) << '"' << text << '"';
    }
  }
  const std::string placeholder = FormatValueText(1, 123.0f, ",");  // out of a pH's range
  EXPECT_EQ(ParseReadingNumber(placeholder), std::nullopt) << '"' << placeholder << '"';
}

// The unit may be absent, but a unit without a number is a gap.
TEST(ReadingTextTest, TemperatureTexts) {
  const NumberCase cases[] = {
      {"21.95 °C", 21.95}, {"21,95 °C", 21.95}, {"-5.00 °C", -5.0},   {"21.95", 21.95},
      {" ", std::nullopt}, {"", std::nullopt},  {"°C", std::nullopt}, {"warm", std::nullopt},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(ParseTemperatureText(c.text), c.expected) << '"' << c.text << '"';
  }
  // 21.95f is not exactly the double 21.95; equality holds because the number is read anew from
  // the rounded text.
  EXPECT_EQ(ParseTemperatureText(FormatTemperatureText(21.95f, ",")), 21.95);
}

TEST(ReadingTextTest, ClockTexts) {
  // Needs 64 bits: 36524 days are 3155673600 seconds, more than a 32-bit int holds.
  constexpr int64_t kDay = 86400;
  struct ClockCase {
    std::string date;
    std::string time;
    std::optional<int64_t> expected;
  };
  // Seconds count from 2000-01-01, and the years 00 to 99 stand for 2000 to 2099. For 05.03.09 the
  // days are 3288 up to 2009, 31 + 28 for January and February, and 4 more to reach the 5th. The
  // separators of the time may vary, but each field needs two digits.
  const ClockCase cases[] = {
      {"01.01.00", "00:00:00", 0},
      {"01.01.00", "00:00:01", 1},
      {"02.01.00", "00:00:00", kDay},
      {"01.03.00", "00:00:00", 60 * kDay},  // 2000 is a leap year
      {"01.01.01", "00:00:00", 366 * kDay},
      {"05.03.09", "14:07:09", (3288 + 31 + 28 + 4) * kDay + 14 * 3600 + 7 * 60 + 9},
      {"05.03.09", "14.07.09", (3288 + 31 + 28 + 4) * kDay + 14 * 3600 + 7 * 60 + 9},
      {"05.03.09", "14h07m09", (3288 + 31 + 28 + 4) * kDay + 14 * 3600 + 7 * 60 + 9},
      {"05.03.09", " 14:07:09 ", (3288 + 31 + 28 + 4) * kDay + 14 * 3600 + 7 * 60 + 9},
      {"31.12.99", "23:59:59", 36524 * kDay + kDay - 1},
      {"05.03.09", "", std::nullopt},
      {"", "14:07:09", std::nullopt},
      {"05.03.09", "14:07", std::nullopt},
      {"05.03.09", "14:07:0", std::nullopt},
      {"05.03.09", "1407:09", std::nullopt},
      {"05.03.09", "24:00:00", std::nullopt},
      {"05.03.09", "12:60:00", std::nullopt},
      {"29.02.09", "12:00:00", std::nullopt},  // 2009 is not a leap year
      {"00.03.09", "12:00:00", std::nullopt},
      {"05.13.09", "12:00:00", std::nullopt},
      {"noon", "12:00:00", std::nullopt},
  };
  for (const ClockCase& c : cases) {
    EXPECT_EQ(ParseClockSeconds(c.date, c.time), c.expected) << c.date << ' ' << c.time;
  }
  // The same moment from the other seconds count: 2000-01-01 to 2009-01-01 is 3288 days.
  EXPECT_EQ(ParseClockSeconds("01.01.09", "00:00:00"), 3288 * kDay);

  // Each half on its own, as the exports write them: the fields as read, or nothing.
  const std::optional<ClockDate> date = ParseDateText("05.03.09");
  ASSERT_TRUE(date);
  EXPECT_EQ(std::tuple(date->year, date->month, date->day), std::tuple(2009, 3, 5));
  const std::optional<ClockTime> time = ParseTimeText("14h07m09");
  ASSERT_TRUE(time);
  EXPECT_EQ(std::tuple(time->hour, time->minute, time->second), std::tuple(14, 7, 9));
  // Each half makes its calendar and range checks without the other.
  EXPECT_FALSE(ParseDateText("29.02.09"));
  EXPECT_FALSE(ParseTimeText("24:00:00"));
}

}  // namespace
}  // namespace ionlog

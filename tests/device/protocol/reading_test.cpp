/*
 * Checks the path from the raw bytes of a measurement reply to the texts of a log record.
 * MakeBody() lays out a body, DecodeMeasurement() turns it into a MeterReading, and
 * MakeRecordValues() formats that together with the computer's time and the two separators.
 * Table-driven suites cover the inputs that leave fields without a value: a NaN clears the value
 * or temperature, an invalid meter clock clears the meter's time and date, and the rest of the
 * record is still filled in.
 */
#include "device/protocol/reading.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "device/protocol/frame.h"

namespace ionlog {
namespace {

using Body = std::array<std::uint8_t, kMeasurementBodyLength>;

// Writes the low byte first. Frame offsets count from 1 and the array from 0, hence the - 1:
// 0x40E00000 at offset 10 puts 00 00 E0 40 at indexes 9 to 12.
void PutSingle(Body& body, std::size_t frame_offset, std::uint32_t bits) {
  for (int i = 0; i < 4; ++i)
    body[frame_offset - 1 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// Copies the bit pattern of the float unchanged. Tests that need a particular NaN call the
// overload above with the bits, so the pattern never passes through a float on its way in.
void PutSingle(Body& body, std::size_t frame_offset, float value) {
  PutSingle(body, frame_offset, std::bit_cast<std::uint32_t>(value));
}

// A measurement body (frame offsets 1 to 29 at indexes 0 to 28), written byte by byte from the
// protocol's frame table; the checksum is irrelevant to decoding.
Body MakeBody(std::uint8_t dev_low, std::uint8_t dev_high, std::uint8_t mode, std::uint8_t channel,
              std::uint8_t unit, float value, float temperature,
              std::array<std::uint8_t, 6> clock_hmsdmy) {
  Body body{};
  body.fill(0xEE);  // the bytes not examined must not matter
  body[3 - 1] = dev_low;
  body[4 - 1] = dev_high;
  body[7 - 1] = mode;
  body[8 - 1] = channel;
  body[9 - 1] = unit;
  PutSingle(body, 10, value);
  PutSingle(body, 14, temperature);
  // The six clock bytes fill offsets 18 to 23 in the order hour, minute, second, day, month, year.
  for (int i = 0; i < 6; ++i) body[18 - 1 + i] = clock_hmsdmy[i];
  return body;
}

// Stands in for the computer's clock, so TIME and DATE are predictable. It differs from the meter
// times used below, so a mix-up of the two sources shows, and its single-digit parts show the zero
// padding.
const LocalDateTime kNow{2024, 3, 7, 8, 5, 3};

TEST(DecodeMeasurement, ReadsEveryFieldLittleEndian) {
  // The low byte comes first: 0x39, 0x30 is 0x3039, or 12345.
  const Body body = MakeBody(0x39, 0x30, 14, 2, 12, 0.0123f, 22.5f, {14, 5, 9, 28, 2, 9});
  const MeterReading reading = DecodeMeasurement(body);
  EXPECT_EQ(reading.device_number, 12345);
  EXPECT_EQ(reading.mode, 14);
  EXPECT_EQ(reading.channel, 2);
  EXPECT_EQ(reading.unit, 12);
  // Exact comparison is right here, because decoding moves bits and does no arithmetic.
  EXPECT_EQ(reading.value, 0.0123f);
  EXPECT_EQ(reading.temperature, 22.5f);
  EXPECT_EQ(reading.clock, (MeterClock{14, 5, 9, 28, 2, 9}));
}

TEST(DecodeMeasurement, ValueBytesAreTheSingleLowByteFirst) {
  Body body = MakeBody(0xFF, 0xFF, 0, 0, 0, 0.0f, 0.0f, {0, 0, 0, 0, 0, 0});
  // The bytes are set by hand, so the byte order is checked without relying on PutSingle. Index 9
  // is frame offset 10, the first byte of the value.
  body[9] = 0x00;  // 7.0f = 0x40E00000
  body[10] = 0x00;
  body[11] = 0xE0;
  body[12] = 0x40;
  const MeterReading reading = DecodeMeasurement(body);
  EXPECT_EQ(reading.value, 7.0f);
  EXPECT_EQ(reading.device_number, 65535);
}

TEST(MakeRecordValues, GivesEveryFieldOfTheWorkedExample) {
  const Body body = MakeBody(0x39, 0x30, 14, 3, 12, 0.0123f, 22.5f, {14, 5, 9, 28, 2, 9});
  const RecordValues values = MakeRecordValues(DecodeMeasurement(body), kNow, ".", ":");
  EXPECT_EQ(values.ndev, 12345);
  EXPECT_EQ(values.mode, 14);
  EXPECT_EQ(values.chan, 3);
  EXPECT_EQ(values.unit, "\u043C\u043E\u043B\u044C/\u0434\u043C\u00B3");  // моль/дм³
  EXPECT_EQ(values.ion, "Ca\u00B2\u207A");  // the mode selects the ion, not the unit
  // Unit 12 uses scientific notation with a three-digit exponent.
  EXPECT_EQ(values.value, "1.23E-002");
  EXPECT_EQ(values.t, "22.50 \u00B0C");
  EXPECT_EQ(values.dev_time, "14:05:09");
  // The clock counts years from 2000, so 9 becomes "09".
  EXPECT_EQ(values.dev_date, "28.02.09");
  EXPECT_EQ(values.time, "08:05:03");
  EXPECT_EQ(values.date, "07.03.24");
}

TEST(MakeRecordValues, PassesTheSeparatorsOn) {
  const Body body = MakeBody(1, 0, 2, 1, 2, 5.0f, -3.2f, {14, 5, 9, 28, 2, 9});
  const RecordValues values = MakeRecordValues(DecodeMeasurement(body), kNow, ",", ".");
  // Unit 2 gives one decimal with padding around it, not scientific notation. The first separator
  // goes into numbers and the second into times.
  EXPECT_EQ(values.value, "  5,0 ");
  EXPECT_EQ(values.t, "-3,20 \u00B0C");
  EXPECT_EQ(values.dev_time, "14.05.09");
  EXPECT_EQ(values.dev_date, "28.02.09");  // dates always use full stops
  EXPECT_EQ(values.time, "08.05.03");
}

// Holds raw bits, because the cases differ in bit patterns that compare alike or not at all as
// floats.
struct NotANumberCase {
  const char* name;
  std::uint32_t bits;
  bool nan;
};

class NotANumberTest : public testing::TestWithParam<NotANumberCase> {};

// NaN is an all-ones exponent with a non-zero fraction; an infinity is not NaN.
TEST_P(NotANumberTest, ValueAndTemperatureAreNotSuppliedOnlyForNaN) {
  const NotANumberCase& c = GetParam();
  Body body = MakeBody(1, 0, 1, 1, 0, 0.0f, 0.0f, {14, 5, 9, 28, 2, 9});
  // The same pattern goes into both fields, so one case covers the value and the temperature.
  PutSingle(body, kMeasurementValueOffset, c.bits);
  PutSingle(body, kMeasurementTemperatureOffset, c.bits);
  const RecordValues values = MakeRecordValues(DecodeMeasurement(body), kNow, ".", ":");
  // A NaN leaves the optional empty; an infinity still yields a text.
  EXPECT_EQ(values.value.has_value(), !c.nan);
  EXPECT_EQ(values.t.has_value(), !c.nan);
  EXPECT_EQ(values.dev_time, "14:05:09");  // the rest of the record is still written
  EXPECT_EQ(values.ion, " H\u207A");
  EXPECT_EQ(values.time, "08:05:03");
}

// 0x7F800000 and 0x7F800001 differ in a single fraction bit, which is what separates infinity from
// NaN.
INSTANTIATE_TEST_SUITE_P(Bits, NotANumberTest,
                         testing::Values(NotANumberCase{"quiet", 0x7FC00000u, true},
                                         NotANumberCase{"signalling", 0x7F800001u, true},
                                         NotANumberCase{"negative", 0xFFC00000u, true},
                                         NotANumberCase{"all_ones", 0xFFFFFFFFu, true},
                                         NotANumberCase{"plus_infinity", 0x7F800000u, false},
                                         NotANumberCase{"minus_infinity", 0xFF800000u, false},
                                         NotANumberCase{"largest_finite", 0x7F7FFFFFu, false}),
                         [](const testing::TestParamInfo<NotANumberCase>& info) {
                           // GoogleTest puts this into the test's name, so the case names must be
                           // unique and use just letters, digits and underscores.
                           return std::string(info.param.name);
                         });

TEST(MakeRecordValues, InfinityIsSuppliedAsText) {
  Body body = MakeBody(1, 0, 1, 0, 0, std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(), {14, 5, 9, 28, 2, 9});
  const RecordValues values = MakeRecordValues(DecodeMeasurement(body), kNow, ".", ":");
  EXPECT_EQ(values.value, "+INF");
  // Minus infinity as a temperature gives a single space, which is a supplied text and not an
  // empty optional.
  EXPECT_EQ(values.t, " ");
}

TEST(MakeRecordValues, UnknownModeAndUnitShowTheirCodes) {
  // 45 and 17 are the first codes past the mode and unit tables. Channel 9 shows that the channel
  // is passed on as received, and the numeric mode is kept beside the substitute text.
  const Body body = MakeBody(0, 0, 45, 9, 17, 1.5f, 20.0f, {14, 5, 9, 28, 2, 9});
  const RecordValues values = MakeRecordValues(DecodeMeasurement(body), kNow, ".", ":");
  EXPECT_EQ(values.ion, "?45");
  EXPECT_EQ(values.unit, "?17");
  EXPECT_EQ(values.value, "1.50E+000");  // units past the table use the scientific rule
  EXPECT_EQ(values.mode, 45);
  EXPECT_EQ(values.chan, 9);
}

struct ClockCase {
  MeterClock clock;  // hour, minute, second, day, month, year after 2000
  bool valid;
  const char* date;  // DEV_DATE when valid
};

// GoogleTest finds this overload by its argument's type and uses it to describe a failing case.
// The int{} conversions keep the uint8_t fields from being printed as characters.
void PrintTo(const ClockCase& c, std::ostream* os) {
  *os << int{c.clock.hour} << ":" << int{c.clock.minute} << ":" << int{c.clock.second} << " "
      << int{c.clock.day} << "." << int{c.clock.month} << "." << 2000 + c.clock.year;
}

class MeterClockTest : public testing::TestWithParam<ClockCase> {};

// Validity is checked directly and by its effect. Time and date stand or fall together: a bad day
// also removes a good time of day.
TEST_P(MeterClockTest, OnlyAValidClockGivesTimeAndDate) {
  const ClockCase& c = GetParam();
  EXPECT_EQ(IsValidMeterClock(c.clock), c.valid);
  const MeterClock& k = c.clock;
  const Body body =
      MakeBody(1, 0, 1, 1, 1, 7.0f, 22.5f, {k.hour, k.minute, k.second, k.day, k.month, k.year});
  const RecordValues values = MakeRecordValues(DecodeMeasurement(body), kNow, ".", ":");
  EXPECT_EQ(values.dev_time.has_value(), c.valid);
  EXPECT_EQ(values.dev_date.has_value(), c.valid);
  if (c.valid) {
    EXPECT_EQ(values.dev_date, c.date);
  }
  EXPECT_EQ(values.value, "7.00 ");  // the rest of the record is still written
  EXPECT_EQ(values.date, "07.03.24");
}

// The leap-year rule needs the full year, 2000 plus the byte. Years 100 and 200 are divisible by 4
// and still have no 29 February. The text keeps the last two digits, so 2204 and 2004 both print
// as "04".
INSTANTIATE_TEST_SUITE_P(
    Calendar, MeterClockTest,
    testing::Values(ClockCase{{14, 5, 9, 28, 2, 9}, true, "28.02.09"},
                    ClockCase{{14, 5, 9, 29, 2, 8}, true, "29.02.08"},
                    ClockCase{{14, 5, 9, 29, 2, 9}, false, ""},
                    ClockCase{{0, 0, 0, 29, 2, 0}, true, "29.02.00"},  // 2000: divisible by 400
                    ClockCase{{0, 0, 0, 29, 2, 100}, false, ""},  // 2100: divisible by 100 only
                    ClockCase{{0, 0, 0, 29, 2, 200}, false, ""},  // 2200
                    ClockCase{{0, 0, 0, 29, 2, 204}, true, "29.02.04"},  // 2204
                    ClockCase{{0, 0, 0, 29, 2, 255}, false, ""},         // 2255
                    ClockCase{{0, 0, 0, 28, 2, 100}, true, "28.02.00"},
                    ClockCase{{0, 0, 0, 30, 2, 8}, false, ""},
                    ClockCase{{0, 0, 0, 1, 0, 9}, false, ""},   // month 0
                    ClockCase{{0, 0, 0, 1, 13, 9}, false, ""},  // month 13
                    ClockCase{{0, 0, 0, 0, 1, 9}, false, ""},   // day 0
                    ClockCase{{0, 0, 0, 31, 4, 9}, false, ""},
                    ClockCase{{0, 0, 0, 30, 4, 9}, true, "30.04.09"},
                    ClockCase{{0, 0, 0, 31, 12, 9}, true, "31.12.09"},
                    ClockCase{{0, 0, 0, 32, 1, 9}, false, ""},
                    ClockCase{{24, 0, 0, 1, 1, 9}, false, ""},  // hour 24
                    ClockCase{{0, 60, 0, 1, 1, 9}, false, ""},  // minute 60
                    ClockCase{{0, 0, 60, 1, 1, 9}, false, ""},  // second 60
                    ClockCase{{23, 59, 59, 31, 12, 255}, true, "31.12.55"},
                    ClockCase{{255, 255, 255, 255, 255, 255}, false, ""}));

TEST(CurrentLocalDateTime, IsAPlausibleLocalTime) {
  // This reads the real clock, so only the ranges of the fields can be checked.
  const LocalDateTime now = CurrentLocalDateTime();
  EXPECT_GE(now.year, 2020);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.day, 1);
  EXPECT_LE(now.day, 31);
  EXPECT_LE(now.hour, 23);
  EXPECT_LE(now.minute, 59);
  EXPECT_LE(now.second, 60);  // a leap second
}

}  // namespace
}  // namespace ionlog

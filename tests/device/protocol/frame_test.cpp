/*
 * Tests the framing of the meter protocol: the checksum, the request frames sent and the
 * validation of replies received. A bitwise checksum written here serves as the reference, and
 * reply bodies are built with it, so an error in the tested checksum cannot hide itself. Valid
 * bodies are then altered in content, byte order or length to find where acceptance ends. Requests
 * store the checksum low byte first and replies high byte first, so the two layouts must not be
 * mixed up.
 */
#include "device/protocol/frame.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ionlog {
namespace {

// Bit by bit, as the CRC-16/MODBUS definition reads: an independent check of the tables.
std::uint16_t BitwiseCrc16(const std::vector<std::uint8_t>& bytes) {
  // An empty input returns this start value unchanged, which is what the empty case expects.
  std::uint16_t crc = 0xFFFF;
  for (const std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      // Bits leave at the low end, hence the reflected polynomial 0xA001. For the single byte 0x01
      // the register starts at 0xFFFE and goes through 7FFF, 9FFE, 4FFF, 87FE, 43FF, 81FE and 40FF
      // to 807E, the value expected in the one_byte_01 case.
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                      : static_cast<std::uint16_t>(crc >> 1);
    }
  }
  return crc;
}

std::vector<std::uint8_t> Bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Spells a frame as two upper-case digits a byte with single blanks between, so a mismatch can be
// read byte by byte.
std::string Hex(const RequestFrame& frame) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const std::uint8_t byte : frame) {
    if (!text.empty()) text += ' ';
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

// A reply body (the bytes after 0x40) with some content in every byte and the checksum stored
// high byte first at the right place, computed bit by bit.
std::vector<std::uint8_t> ValidBody(std::uint8_t command) {
  const bool measurement = command == kCommandMeasure;
  // The lengths are written out here instead of taken from the header, so a wrong constant there
  // cannot spoil the test data in the same way.
  std::vector<std::uint8_t> body(measurement ? 29 : 56);
  // 37 is odd, so no two of the at most 56 bytes are equal and a read from the wrong position
  // meets a different value.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 37 + 11);
  // Body index 0 is frame offset 1, so 25 covered bytes are frame offsets 1 to 25. The byte after
  // them belongs to neither the covered range nor the checksum and keeps its filler.
  const std::size_t covered = measurement ? 25 : 52;
  const std::uint16_t crc =
      BitwiseCrc16(std::vector<std::uint8_t>(body.begin(), body.begin() + covered));
  body[covered + 1] = static_cast<std::uint8_t>(crc >> 8);  // frame offset 27 or 54
  body[covered + 2] = static_cast<std::uint8_t>(crc & 0xFF);
  return body;
}

struct CrcCase {
  // Becomes the suffix of the test's name, so it may hold letters, digits and underscores only.
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::uint16_t expected;
};

class Crc16Test : public testing::TestWithParam<CrcCase> {};

// Both overloads, pointer with length and span, must agree on each case.
TEST_P(Crc16Test, MatchesKnownValue) {
  const CrcCase& c = GetParam();
  EXPECT_EQ(Crc16(c.bytes.data(), c.bytes.size()), c.expected);
  EXPECT_EQ(Crc16(std::span<const std::uint8_t>(c.bytes)), c.expected);
}

// The last case is the covered part of the request for command 1; its 0x8CA5 appears as A5 8C in
// the documented frame further down.
INSTANTIATE_TEST_SUITE_P(CheckValues, Crc16Test,
                         testing::Values(CrcCase{"check_value", Bytes("123456789"), 0x4B37},
                                         CrcCase{"empty", {}, 0xFFFF},
                                         CrcCase{"one_byte_01", {0x01}, 0x807E},
                                         CrcCase{"request_1_covered",
                                                 {0x0C, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                                 0x8CA5}),
                         [](const testing::TestParamInfo<CrcCase>& info) {
                           return std::string(info.param.name);
                         });

// The 256 single bytes each give a different low register byte, so a table lookup on that byte
// meets all its entries. The growing run then checks how the state carries over from byte to byte,
// at each length from 1 to 300.
TEST(Crc16, TablesAgreeWithBitwiseDefinitionForEveryByteAndLongerRuns) {
  for (int b = 0; b < 256; ++b) {
    const std::vector<std::uint8_t> one{static_cast<std::uint8_t>(b)};
    ASSERT_EQ(Crc16(one.data(), 1), BitwiseCrc16(one)) << b;
  }
  std::vector<std::uint8_t> run;
  // A fixed seed makes the bytes the same on each run. They come from bits 16 to 23 because the
  // low bits of such a generator repeat after short periods.
  std::uint32_t state = 12345;
  for (int i = 0; i < 300; ++i) {
    state = state * 1103515245u + 12345u;
    run.push_back(static_cast<std::uint8_t>(state >> 16));
    ASSERT_EQ(Crc16(run.data(), run.size()), BitwiseCrc16(run)) << run.size();
  }
}

struct RequestCase {
  std::uint8_t command;
  std::uint8_t parameter;
  const char* hex;
};

class BuildRequestTest : public testing::TestWithParam<RequestCase> {};

TEST_P(BuildRequestTest, GivesTheDocumentedFrame) {
  const RequestCase& c = GetParam();
  EXPECT_EQ(Hex(BuildRequest(c.command, c.parameter)), c.hex);
}

// The command stands at offset 2 and the parameter at offset 3; the checksum follows the 1B near
// the end.
INSTANTIATE_TEST_SUITE_P(
    DocumentedFrames, BuildRequestTest,
    testing::Values(RequestCase{1, 0, "21 0C 01 00 00 00 00 00 00 00 00 00 00 00 00 1B A5 8C 7C"},
                    RequestCase{2, 0, "21 0C 02 00 00 00 00 00 00 00 00 00 00 00 00 1B A0 4F 7C"},
                    RequestCase{3, 2, "21 0C 03 02 00 00 00 00 00 00 00 00 00 00 00 1B 5B 09 7C"},
                    RequestCase{4, 7, "21 0C 04 07 00 00 00 00 00 00 00 00 00 00 00 1B 5C 42 7C"},
                    RequestCase{5, 3, "21 0C 05 03 00 00 00 00 00 00 00 00 00 00 00 1B AF 0C 7C"}));

TEST(BuildRequest, ParameterDefaultsToZeroAndChecksumIsStoredLowByteFirst) {
  EXPECT_EQ(BuildRequest(kCommandMeasure), BuildRequest(kCommandMeasure, 0));
  for (int parameter = 0; parameter < 256; ++parameter) {
    const RequestFrame frame =
        BuildRequest(kCommandSelectMode, static_cast<std::uint8_t>(parameter));
    // Covers offsets 1 to 14: the first byte and the 1B at offset 15 stay out of the checksum.
    const std::uint16_t crc =
        BitwiseCrc16(std::vector<std::uint8_t>(frame.begin() + 1, frame.begin() + 15));
    ASSERT_EQ(frame[kRequestCrcLowOffset], crc & 0xFF);
    ASSERT_EQ(frame[kRequestCrcHighOffset], crc >> 8);
    ASSERT_EQ(frame[kRequestParameterOffset], parameter);
  }
}

// Codes 0 and 6 lie just outside the range of commands and give length 0, meaning no reply. The
// frame lengths are one more than the body lengths because of the leading 0x40. The last
// expectation makes a full mode list end with the last covered byte, before the checksum.
TEST(ReplyBodyLength, IsTwentyNineForMeasurementAndFiftySixForTheOthers) {
  EXPECT_EQ(ReplyBodyLength(1), 29u);
  for (std::uint8_t command = 2; command <= 5; ++command) EXPECT_EQ(ReplyBodyLength(command), 56u);
  EXPECT_EQ(ReplyBodyLength(0), 0u);
  EXPECT_EQ(ReplyBodyLength(6), 0u);
  EXPECT_EQ(kMeasurementFrameLength, 30u);
  EXPECT_EQ(kConfigurationFrameLength, 57u);
  EXPECT_EQ(BodyOffset(kConfigurationModeListOffset) + kConfigurationMaxModeCount,
            kConfigurationCrcCoveredLength);
}

TEST(IsValidReply, AcceptsMeasurementAndConfigurationReplies) {
  const std::vector<std::uint8_t> measurement = ValidBody(kCommandMeasure);
  EXPECT_TRUE(IsValidReply(kCommandMeasure, measurement, 29));
  const std::vector<std::uint8_t> configuration = ValidBody(kCommandReadConfiguration);
  for (std::uint8_t command = 2; command <= 5; ++command) {
    EXPECT_TRUE(IsValidReply(command, configuration, 56)) << int{command};
  }
}

TEST(IsValidReply, TheChecksumMustArriveHighByteFirst) {
  // A measurement body that starts with "123456789" and whose 25 covered bytes have the check
  // value 0x4B37: it must arrive as 4B 37 (a request would store it as 37 4B).
  std::vector<std::uint8_t> body = Bytes("123456789");
  body.resize(29, 0);
  // Varies the last two covered bytes until the checksum fits. Sixteen free bits reach each 16-bit
  // checksum exactly once, so a match exists within the 65536 tries.
  for (int probe = 0; probe < 0x10000 && Crc16(body.data(), 25) != 0x4B37; ++probe) {
    body[23] = static_cast<std::uint8_t>(probe);
    body[24] = static_cast<std::uint8_t>(probe >> 8);
  }
  // Also tests the last candidate, which the loop would set without comparing it.
  ASSERT_EQ(Crc16(body.data(), 25), 0x4B37);
  body[26] = 0x4B;
  body[27] = 0x37;
  EXPECT_TRUE(IsValidReply(kCommandMeasure, body, 29));
  body[26] = 0x37;
  body[27] = 0x4B;
  EXPECT_FALSE(IsValidReply(kCommandMeasure, body, 29));

  std::vector<std::uint8_t> config = ValidBody(kCommandReadConfiguration);
  std::swap(config[53], config[54]);
  // Swapping two equal bytes would change nothing, and the rejection below would then prove
  // nothing.
  ASSERT_NE(config[53], config[54]);
  EXPECT_FALSE(IsValidReply(kCommandReadConfiguration, config, 56));
}

// With equal checksum bytes the order cannot be told, so such a reply has to pass. Of the 65536
// possible checksums 256 have this form, such as 0x0101, and the search stops at the first it
// meets.
TEST(IsValidReply, SwappedChecksumBytesAreAcceptedWhenBothAreEqual) {
  std::vector<std::uint8_t> body(29, 0);
  std::uint16_t crc = 0;
  for (int probe = 0; probe < 0x10000; ++probe) {
    body[0] = static_cast<std::uint8_t>(probe);
    body[1] = static_cast<std::uint8_t>(probe >> 8);
    crc = Crc16(body.data(), 25);
    if ((crc >> 8) == (crc & 0xFF)) break;
  }
  ASSERT_EQ(crc >> 8, crc & 0xFF);
  body[26] = body[27] = static_cast<std::uint8_t>(crc);
  EXPECT_TRUE(IsValidReply(kCommandMeasure, body, 29));
}

// The buffer stays whole and valid while the claimed count varies, so the count alone causes the
// rejection. Counts above the body length are refused as well as short ones.
TEST(IsValidReply, RejectsAnyOtherCountOfBodyBytesEvenWithAMatchingChecksum) {
  const std::vector<std::uint8_t> measurement = ValidBody(kCommandMeasure);
  // 28 body bytes still contain both checksum bytes (frame offsets 27 and 28).
  for (std::size_t received : {0u, 1u, 25u, 27u, 28u, 30u, 56u}) {
    EXPECT_FALSE(IsValidReply(kCommandMeasure, measurement, received)) << received;
  }
  const std::vector<std::uint8_t> configuration = ValidBody(kCommandReadConfiguration);
  for (std::size_t received : {0u, 29u, 54u, 55u, 57u}) {
    EXPECT_FALSE(IsValidReply(kCommandReadConfiguration, configuration, received)) << received;
  }
}

TEST(IsValidReply, RejectsCodesWithoutAReplyAndBuffersShorterThanTheBody) {
  const std::vector<std::uint8_t> configuration = ValidBody(kCommandReadConfiguration);
  EXPECT_FALSE(IsValidReply(0, configuration, 56));
  EXPECT_FALSE(IsValidReply(6, configuration, 56));
  const std::vector<std::uint8_t> measurement = ValidBody(kCommandMeasure);
  // Right count claimed, but the buffer is too small to hold it: never read past it.
  EXPECT_FALSE(IsValidReply(kCommandReadConfiguration, measurement, 56));
  // One byte short is enough to be refused, even though the claimed count is right.
  EXPECT_FALSE(IsValidReply(kCommandMeasure, std::span(measurement).first(28), 29));
}

// Two body bytes take no part in validation: the one between the covered range and the checksum,
// and the last one. They run in opposite directions so that both change on each pass and never
// hold the same value.
TEST(IsValidReply, IgnoresTheBytesAfterTheChecksumRange) {
  std::vector<std::uint8_t> measurement = ValidBody(kCommandMeasure);
  for (int value = 0; value < 256; ++value) {
    measurement[BodyOffset(26)] = static_cast<std::uint8_t>(value);
    measurement[BodyOffset(29)] = static_cast<std::uint8_t>(255 - value);
    ASSERT_TRUE(IsValidReply(kCommandMeasure, measurement, 29)) << value;
  }
  std::vector<std::uint8_t> configuration = ValidBody(kCommandReadConfiguration);
  for (int value = 0; value < 256; ++value) {
    configuration[BodyOffset(53)] = static_cast<std::uint8_t>(value);
    configuration[BodyOffset(56)] = static_cast<std::uint8_t>(255 - value);
    ASSERT_TRUE(IsValidReply(kCommandSelectChannel, configuration, 56)) << value;
  }
}

struct CoverageCase {
  std::uint8_t command;
  // Counted in the frame, where the body starts at offset 1, and not as a body index.
  std::size_t last_covered_frame_offset;
};

class ChecksumCoverageTest : public testing::TestWithParam<CoverageCase> {};

TEST_P(ChecksumCoverageTest, AnyChangeOfACoveredByteFailsTheChecksum) {
  const CoverageCase& c = GetParam();
  const std::vector<std::uint8_t> valid = ValidBody(c.command);
  // Without a valid start, the rejections below would say nothing about the changed byte.
  ASSERT_TRUE(IsValidReply(c.command, valid, valid.size()));
  for (std::size_t offset = 1; offset <= c.last_covered_frame_offset; ++offset) {
    // Xor with 1 to 255 gives each other value of the byte; 0 is left out because it changes
    // nothing. A 16-bit CRC detects any error confined to one byte, so not one exception is
    // allowed.
    for (int change = 1; change < 256; ++change) {
      // A fresh copy each time keeps the difference to a single byte.
      std::vector<std::uint8_t> body = valid;
      body[BodyOffset(offset)] ^= static_cast<std::uint8_t>(change);
      ASSERT_FALSE(IsValidReply(c.command, body, body.size()))
          << "frame offset " << offset << " xor " << change;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothReplies, ChecksumCoverageTest,
                         testing::Values(CoverageCase{kCommandMeasure, 25},
                                         CoverageCase{kCommandReadConfiguration, 52}));

}  // namespace
}  // namespace ionlog

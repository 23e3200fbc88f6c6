/*
 * Builds request frames and checks replies with one table-driven checksum. The tables are computed
 * at compile time from the polynomial, and Crc16 reads them for both directions. The command code
 * decides a reply's length, how many bytes the checksum covers and where it stands, so a reply
 * must be checked with the command that asked for it.
 */
#include "device/protocol/frame.h"

namespace ionlog {
namespace {

// 0x8005 with its bits reversed, as the right-shifting form needs.
constexpr std::uint16_t kCrcPolynomialReflected = 0xA001;

// The CRC-16/MODBUS table entry of one byte value, by the usual right-shifting rule.
constexpr std::uint16_t CrcTableEntry(std::uint8_t index) {
  std::uint16_t crc = index;
  for (int bit = 0; bit < 8; ++bit) {
    crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ kCrcPolynomialReflected)
                         : static_cast<std::uint16_t>(crc >> 1);
  }
  return crc;
}

// The two standard Modbus tables: new low byte and new high byte by index.
struct CrcTables {
  std::array<std::uint8_t, 256> low{};
  std::array<std::uint8_t, 256> high{};
};

constexpr CrcTables MakeCrcTables() {
  CrcTables tables;
  for (int i = 0; i < 256; ++i) {
    const std::uint16_t entry = CrcTableEntry(static_cast<std::uint8_t>(i));
    tables.low[i] = static_cast<std::uint8_t>(entry & 0xFF);
    tables.high[i] = static_cast<std::uint8_t>(entry >> 8);
  }
  return tables;
}

constexpr CrcTables kCrcTables = MakeCrcTables();
// Spot checks at compile time: the entry for 1 is 0xC0C1, split into low 0xC1 and high 0xC0.
static_assert(kCrcTables.low[1] == 0xC1 && kCrcTables.high[1] == 0xC0);
static_assert(kCrcTables.low[255] == 0x40 && kCrcTables.high[255] == 0x40);

std::size_t CrcCoveredLength(std::uint8_t command) {
  return command == kCommandMeasure ? kMeasurementCrcCoveredLength : kConfigurationCrcCoveredLength;
}

std::size_t CrcHighOffset(std::uint8_t command) {
  return command == kCommandMeasure ? kMeasurementCrcHighOffset : kConfigurationCrcHighOffset;
}

}  // namespace

std::uint16_t Crc16(const std::uint8_t* data, std::size_t count) noexcept {
  std::uint8_t low = 0xFF;
  std::uint8_t high = 0xFF;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t index = data[i] ^ low;
    // Uses the old high byte, so it must run before high is replaced; together the two lines do
    // crc = (crc >> 8) ^ entry.
    low = high ^ kCrcTables.low[index];
    high = kCrcTables.high[index];
  }
  return static_cast<std::uint16_t>((high << 8) | low);
}

RequestFrame BuildRequest(std::uint8_t command, std::uint8_t parameter) noexcept {
  // Zeroes the whole frame; bytes 4 to 14 are not set below, yet bytes 4 to 14 count in the
  // checksum.
  RequestFrame frame{};
  frame[kRequestStartOffset] = kRequestStartByte;
  frame[kRequestLengthOffset] = kRequestLengthByte;
  frame[kRequestCommandOffset] = command;
  frame[kRequestParameterOffset] = parameter;
  frame[kRequestFixedOffset] = kRequestFixedByte;
  frame[kRequestEndOffset] = kRequestEndByte;
  // The covered count comes from the length byte itself: 12 + 2 = 14 bytes from offset 1.
  const std::size_t covered = frame[kRequestLengthOffset] + 2u;
  // Command and parameter must be in place by now. Offsets 1 to 14 are covered; the fixed byte at
  // 15 is not.
  const std::uint16_t crc = Crc16(&frame[kRequestLengthOffset], covered);
  frame[kRequestCrcLowOffset] = static_cast<std::uint8_t>(crc & 0xFF);
  frame[kRequestCrcHighOffset] = static_cast<std::uint8_t>(crc >> 8);
  return frame;
}

std::size_t ReplyBodyLength(std::uint8_t command) noexcept {
  if (command == kCommandMeasure) return kMeasurementBodyLength;
  if (command >= kCommandReadConfiguration && command <= kLastCommand) {
    return kConfigurationBodyLength;
  }
  return 0;
}

bool IsValidReply(std::uint8_t command, std::span<const std::uint8_t> body,
                  std::size_t received) noexcept {
  const std::size_t expected = ReplyBodyLength(command);
  // Rejects unknown commands and short buffers before anything is indexed; the helpers used below
  // treat every command but 1 as a configuration.
  if (expected == 0 || received != expected || body.size() < expected) return false;
  const std::uint16_t crc = Crc16(body.data(), CrcCoveredLength(command));
  // Replies carry the checksum high byte first, unlike requests.
  const std::size_t high_at = BodyOffset(CrcHighOffset(command));
  return body[high_at] == static_cast<std::uint8_t>(crc >> 8) &&
         body[high_at + 1] == static_cast<std::uint8_t>(crc & 0xFF);
}

}  // namespace ionlog

#pragma once

// The meter's frames and their checksum: pure data handling, no I/O, no state,
// nothing allocates.
//
// Offsets named k...Offset below count from 0 at the frame's start byte, as in the protocol's frame tables. The
// worker reads only the body (the bytes after the reply's start byte 0x40), so an offset into a
// body buffer is BodyOffset(frame offset) = frame offset - 1.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ionlog {

// Command codes (request frame offset 2).
inline constexpr std::uint8_t kCommandMeasure = 1;            // reply: measurement
inline constexpr std::uint8_t kCommandReadConfiguration = 2;  // reply: configuration
inline constexpr std::uint8_t kCommandSelectMode = 3;         // parameter: mode list position
inline constexpr std::uint8_t kCommandSelectUnit = 4;         // parameter: unit code
inline constexpr std::uint8_t kCommandSelectChannel = 5;      // parameter: channel 1 to 5
inline constexpr std::uint8_t kFirstCommand = kCommandMeasure;
inline constexpr std::uint8_t kLastCommand = kCommandSelectChannel;

// Request frame, 19 bytes.
inline constexpr std::size_t kRequestFrameLength = 19;
inline constexpr std::uint8_t kRequestStartByte = 0x21;  // '!'
inline constexpr std::uint8_t kRequestLengthByte = 12;
inline constexpr std::uint8_t kRequestFixedByte = 0x1B;
inline constexpr std::uint8_t kRequestEndByte = 0x7C;  // '|'
inline constexpr std::size_t kRequestStartOffset = 0;
inline constexpr std::size_t kRequestLengthOffset = 1;  // first byte under the checksum
inline constexpr std::size_t kRequestCommandOffset = 2;
inline constexpr std::size_t kRequestParameterOffset = 3;
inline constexpr std::size_t kRequestFixedOffset = 15;
inline constexpr std::size_t kRequestCrcLowOffset = 16;  // requests: low byte first
inline constexpr std::size_t kRequestCrcHighOffset = 17;
inline constexpr std::size_t kRequestEndOffset = 18;

using RequestFrame = std::array<std::uint8_t, kRequestFrameLength>;

// Reply frames: start byte, then a body whose length depends on the command.
inline constexpr std::uint8_t kReplyStartByte = 0x40;  // '@'
inline constexpr std::size_t kMeasurementBodyLength = 29;
inline constexpr std::size_t kConfigurationBodyLength = 56;
inline constexpr std::size_t kMaxReplyBodyLength = kConfigurationBodyLength;
inline constexpr std::size_t kMeasurementFrameLength = 1 + kMeasurementBodyLength;      // 30
inline constexpr std::size_t kConfigurationFrameLength = 1 + kConfigurationBodyLength;  // 57

// The checksum of a reply covers frame offsets 1 to N (the first N body bytes) and arrives high
// byte first at the given frame offset, low byte at the next one.
inline constexpr std::size_t kMeasurementCrcCoveredLength = 25;
inline constexpr std::size_t kConfigurationCrcCoveredLength = 52;
inline constexpr std::size_t kMeasurementCrcHighOffset = 27;
inline constexpr std::size_t kMeasurementCrcLowOffset = 28;
inline constexpr std::size_t kConfigurationCrcHighOffset = 54;
inline constexpr std::size_t kConfigurationCrcLowOffset = 55;

// Measurement reply fields (frame offsets; numbers little-endian).
inline constexpr std::size_t kMeasurementDeviceNumberOffset = 3;  // uint16
inline constexpr std::size_t kMeasurementModeOffset = 7;
inline constexpr std::size_t kMeasurementChannelOffset = 8;
inline constexpr std::size_t kMeasurementUnitOffset = 9;
inline constexpr std::size_t kMeasurementValueOffset = 10;        // IEEE 754 single
inline constexpr std::size_t kMeasurementTemperatureOffset = 14;  // IEEE 754 single
inline constexpr std::size_t kMeasurementHourOffset = 18;
inline constexpr std::size_t kMeasurementMinuteOffset = 19;
inline constexpr std::size_t kMeasurementSecondOffset = 20;
inline constexpr std::size_t kMeasurementDayOffset = 21;
inline constexpr std::size_t kMeasurementMonthOffset = 22;
inline constexpr std::size_t kMeasurementYearOffset = 23;  // years after 2000

// Configuration reply fields (frame offsets; numbers little-endian).
inline constexpr std::size_t kConfigurationFactoryNumberOffset = 3;  // uint16
inline constexpr std::size_t kConfigurationChannelOffset = 5;
inline constexpr std::size_t kConfigurationUnitOffset = 6;
inline constexpr std::size_t kConfigurationModePositionOffset = 7;  // counted from 0
inline constexpr std::size_t kConfigurationModeCountOffset = 8;
inline constexpr std::size_t kConfigurationModeListOffset = 9;  // one mode number per byte
inline constexpr std::size_t kConfigurationMaxModeCount = 44;   // fills offsets 9 to 52

// Offset into a reply body (the buffer after the start byte) of a reply frame offset >= 1.
constexpr std::size_t BodyOffset(std::size_t frame_offset) { return frame_offset - 1; }

// CRC-16/MODBUS (reflected 0x8005, init 0xFFFF, no final XOR). Count 0 gives 0xFFFF;
// "123456789" gives 0x4B37.
std::uint16_t Crc16(const std::uint8_t* data, std::size_t count) noexcept;
inline std::uint16_t Crc16(std::span<const std::uint8_t> data) noexcept {
  return Crc16(data.data(), data.size());
}

// The 19-byte request frame of a command (1 to 5) with its parameter byte (0 for 1 and 2).
RequestFrame BuildRequest(std::uint8_t command, std::uint8_t parameter = 0) noexcept;

// Body bytes expected after the reply's start byte: 29 for command 1, 56 for 2 to 5, 0 for any
// other code (no reply is expected to such a code, and no reply is valid for it).
std::size_t ReplyBodyLength(std::uint8_t command) noexcept;

// Whether a reply may be used. `body` holds the bytes that followed the start byte (at least
// ReplyBodyLength(command) of them, else the reply is rejected); `received` is how many body
// bytes actually arrived (0 when no start byte was found). Tests the count and the checksum only.
bool IsValidReply(std::uint8_t command, std::span<const std::uint8_t> body,
                  std::size_t received) noexcept;

}  // namespace ionlog

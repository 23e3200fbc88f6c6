// Arbitrary bytes on the line as the measuring worker reads them: the start byte searched among
// the first bytes, the body read after it, the reply tested, and an accepted one decoded into the
// texts of a log record under either pair of separators. The first byte chooses whether the
// checksum is made right (so that decoding is reached with any content) and the separators.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "device/protocol/frame.h"
#include "device/protocol/reading.h"
#include "platform/local_time.h"

namespace {

using namespace ionlog;

void Require(bool holds) {
  if (!holds) std::abort();
}

// Whether `text` is well-formed UTF-8 (the texts go into the table as they are).
bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80         ? 1
                               : (lead >> 5) == 6  ? 2
                               : (lead >> 4) == 14 ? 3
                               : (lead >> 3) == 30 ? 4
                                                   : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

void RequireText(const std::optional<std::string>& text) {
  if (text) Require(IsUtf8(*text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const uint8_t* line = data + 1;
  const std::size_t line_size = size - 1;

  // The worker reads at most 29 bytes looking for the start byte, then the body.
  constexpr std::size_t kStartByteReads = 29;
  std::size_t at = 0;
  bool found = false;
  while (at < std::min(line_size, kStartByteReads) && !found) found = line[at++] == kReplyStartByte;
  std::array<std::uint8_t, kMaxReplyBodyLength> body{};
  std::size_t received = 0;
  if (found) {
    received = std::min(line_size - at, kMeasurementBodyLength);
    std::copy_n(line + at, received, body.begin());
  }
  if ((choice & 1) != 0 && received == kMeasurementBodyLength) {
    const std::uint16_t crc = Crc16(body.data(), kMeasurementCrcCoveredLength);
    body[BodyOffset(kMeasurementCrcHighOffset)] = static_cast<std::uint8_t>(crc >> 8);
    body[BodyOffset(kMeasurementCrcLowOffset)] = static_cast<std::uint8_t>(crc & 0xFF);
  }
  const std::span<const std::uint8_t> reply(body.data(), kMeasurementBodyLength);
  if (!IsValidReply(kCommandMeasure, reply, received)) return 0;
  Require(received == kMeasurementBodyLength);

  const MeterReading reading = DecodeMeasurement(reply);
  const std::string_view decimal = (choice & 2) != 0 ? "," : ".";
  const std::string_view time = (choice & 4) != 0 ? "." : ":";
  const RecordValues values =
      MakeRecordValues(reading, LocalDateTime{2024, 2, 29, 23, 59, 59}, decimal, time);
  Require(IsUtf8(values.unit) && IsUtf8(values.ion));
  RequireText(values.value);
  RequireText(values.t);
  RequireText(values.dev_time);
  RequireText(values.dev_date);
  Require(values.dev_time.has_value() == IsValidMeterClock(reading.clock));
  return 0;
}

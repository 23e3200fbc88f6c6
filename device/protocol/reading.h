#pragma once

// Decoding of an accepted measurement reply into a MeterReading and the values of one log record.
// Pure conversion without I/O.

#include <cstdint>
#include <span>
#include <string_view>

#include "device/protocol/format.h"
#include "device/protocol/name_tables.h"
#include "device/protocol/record_values.h"
#include "platform/local_time.h"

namespace ionlog {

// The meter's clock bytes as sent (plain numbers, not BCD); year is years after 2000.
struct MeterClock {
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  std::uint8_t day = 0;
  std::uint8_t month = 0;
  std::uint8_t year = 0;
  bool operator==(const MeterClock&) const = default;
};

// A decoded measurement reply. The computer's clock is not part of it: the caller reads
// CurrentLocalDateTime() when the reply is accepted and passes it to MakeRecordValues.
struct MeterReading {
  std::uint16_t device_number = 0;
  std::uint8_t mode = 0;
  std::uint8_t channel = 0;
  std::uint8_t unit = 0;
  float value = 0.0f;
  float temperature = 0.0f;
  MeterClock clock;
};

// Decodes the body of an accepted measurement reply: the kMeasurementBodyLength (29) bytes after
// the start byte. A shorter span is a programming error (checked by IsValidReply before).
MeterReading DecodeMeasurement(std::span<const std::uint8_t> body) noexcept;

// Whether the meter clock is a real date (2000 + year byte, Gregorian leap years) and time.
bool IsValidMeterClock(const MeterClock& clock) noexcept;

// The record values of one reading (fields NDEV to DATE): VALUE not supplied for a NaN value, T
// for a NaN temperature, DEV_TIME and DEV_DATE for an invalid meter clock.
RecordValues MakeRecordValues(const MeterReading& reading, const LocalDateTime& now,
                              std::string_view decimal_separator, std::string_view time_separator);

}  // namespace ionlog

/*
 * Converts a measurement reply in two steps: DecodeMeasurement copies the raw fields out of the
 * body without judging them, and MakeRecordValues turns them into log texts. Doubtful data is
 * sorted out only in the second step, where a NaN or an impossible meter clock leaves its fields
 * unset while the rest of the record is still filled.
 */
#include "device/protocol/reading.h"

#include <cmath>

#include "device/protocol/frame.h"
#include "platform/byte_order.h"

namespace ionlog {
namespace {

std::uint8_t ByteAt(std::span<const std::uint8_t> body, std::size_t frame_offset) {
  return body[BodyOffset(frame_offset)];
}

std::uint16_t Uint16At(std::span<const std::uint8_t> body, std::size_t frame_offset) {
  return LoadU16Le(&body[BodyOffset(frame_offset)]);
}

float SingleAt(std::span<const std::uint8_t> body, std::size_t frame_offset) {
  return LoadF32Le(&body[BodyOffset(frame_offset)]);
}

// Shared by the date check and the date text, so both see the same leap years.
constexpr int kMeterEpochYear = 2000;

}  // namespace

MeterReading DecodeMeasurement(std::span<const std::uint8_t> body) noexcept {
  MeterReading reading;
  reading.device_number = Uint16At(body, kMeasurementDeviceNumberOffset);
  reading.mode = ByteAt(body, kMeasurementModeOffset);
  reading.channel = ByteAt(body, kMeasurementChannelOffset);
  reading.unit = ByteAt(body, kMeasurementUnitOffset);
  reading.value = SingleAt(body, kMeasurementValueOffset);
  reading.temperature = SingleAt(body, kMeasurementTemperatureOffset);
  reading.clock.hour = ByteAt(body, kMeasurementHourOffset);
  reading.clock.minute = ByteAt(body, kMeasurementMinuteOffset);
  reading.clock.second = ByteAt(body, kMeasurementSecondOffset);
  reading.clock.day = ByteAt(body, kMeasurementDayOffset);
  reading.clock.month = ByteAt(body, kMeasurementMonthOffset);
  reading.clock.year = ByteAt(body, kMeasurementYearOffset);
  return reading;
}

bool IsValidMeterClock(const MeterClock& clock) noexcept {
  // The month is tested before DaysInMonth is asked about it. Year byte 23 with 29 February fails,
  // as 2023 has 28 days; year byte 24 passes.
  if (clock.month < 1 || clock.month > 12) return false;
  const int year = kMeterEpochYear + clock.year;
  if (clock.day < 1 || clock.day > DaysInMonth(year, clock.month)) return false;
  // The bytes are unsigned, so only upper limits need a test; 24:00:00 is refused.
  return clock.hour <= 23 && clock.minute <= 59 && clock.second <= 59;
}

RecordValues MakeRecordValues(const MeterReading& reading, const LocalDateTime& now,
                              std::string_view decimal_separator, std::string_view time_separator) {
  RecordValues values;
  values.ndev = reading.device_number;
  values.mode = reading.mode;
  values.chan = reading.channel;
  values.unit = UnitText(reading.unit);
  values.ion = ModeText(reading.mode);  // the mode number, not the unit, selects the ion text
  // Only NaN counts as not supplied; an infinite value still goes to FormatValueText.
  if (!std::isnan(reading.value)) {
    values.value = FormatValueText(reading.unit, reading.value, decimal_separator);
  }
  if (!std::isnan(reading.temperature)) {
    values.t = FormatTemperatureText(reading.temperature, decimal_separator);
  }
  const MeterClock& clock = reading.clock;
  // Time and date stand or fall together: a bad hour also drops the date.
  if (IsValidMeterClock(clock)) {
    values.dev_time = FormatTimeText(clock.hour, clock.minute, clock.second, time_separator);
    values.dev_date = FormatDateText(clock.day, clock.month, kMeterEpochYear + clock.year);
  }
  values.time = FormatTimeText(now.hour, now.minute, now.second, time_separator);
  values.date = FormatDateText(now.day, now.month, now.year);
  return values;
}

}  // namespace ionlog

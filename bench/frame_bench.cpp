// The work the acquisition worker does on every accepted measurement reply.
#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <cstdint>

#include "device/protocol/frame.h"
#include "device/protocol/reading.h"

namespace {

using ionlog::kMeasurementBodyLength;

// Builds one reply body whose checksum matches its contents, so both benchmarks take the path of
// an accepted reply. Field positions are given as frame offsets, and BodyOffset turns each into an
// index into the body.
std::array<std::uint8_t, kMeasurementBodyLength> MeasurementBody() {
  std::array<std::uint8_t, kMeasurementBodyLength> body{};
  // The device number goes low byte first: 0x39, 0x30 is 0x3039, or 12345.
  body[ionlog::BodyOffset(ionlog::kMeasurementDeviceNumberOffset)] = 0x39;
  body[ionlog::BodyOffset(ionlog::kMeasurementDeviceNumberOffset) + 1] = 0x30;
  body[ionlog::BodyOffset(ionlog::kMeasurementModeOffset)] = 14;
  body[ionlog::BodyOffset(ionlog::kMeasurementChannelOffset)] = 2;
  body[ionlog::BodyOffset(ionlog::kMeasurementUnitOffset)] = 7;
  // Writes the float's bit pattern low byte first whatever the host's byte order: 22.5f is
  // 0x41B40000, stored as 00 00 B4 41.
  const auto put_single = [&body](std::size_t frame_offset, float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
      body[ionlog::BodyOffset(frame_offset) + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
  };
  put_single(ionlog::kMeasurementValueOffset, 0.0123f);
  put_single(ionlog::kMeasurementTemperatureOffset, 22.5f);
  const std::uint8_t clock[6] = {14, 5, 9, 28, 2, 9};
  for (int i = 0; i < 6; ++i)
    body[ionlog::BodyOffset(ionlog::kMeasurementHourOffset) + i] = clock[i];
  // Must come after every field is written, since a later change to a covered byte would make the
  // checksum stale. Unlike the fields above, it is stored as separate high and low bytes.
  const std::uint16_t crc = ionlog::Crc16(body.data(), ionlog::kMeasurementCrcCoveredLength);
  body[ionlog::BodyOffset(ionlog::kMeasurementCrcHighOffset)] = static_cast<std::uint8_t>(crc >> 8);
  body[ionlog::BodyOffset(ionlog::kMeasurementCrcLowOffset)] = static_cast<std::uint8_t>(crc);
  return body;
}

void BM_IsValidMeasurementReply(benchmark::State& state) {
  auto body = MeasurementBody();
  for (auto _ : state) {
    // Makes the body's address escape, so the compiler cannot work out the check once and drop it
    // from the loop.
    benchmark::DoNotOptimize(body.data());
    const bool valid = ionlog::IsValidReply(ionlog::kCommandMeasure, body, body.size());
    benchmark::DoNotOptimize(valid);
  }
  // The reported throughput counts just the bytes the checksum covers, not the whole body.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(ionlog::kMeasurementCrcCoveredLength));
}
BENCHMARK(BM_IsValidMeasurementReply);

void BM_DecodeToRecordValues(benchmark::State& state) {
  auto body = MeasurementBody();
  // A fixed time keeps reading the system clock out of the measurement.
  const ionlog::LocalDateTime now{2024, 3, 7, 8, 5, 3};
  for (auto _ : state) {
    benchmark::DoNotOptimize(body.data());
    ionlog::RecordValues values =
        ionlog::MakeRecordValues(ionlog::DecodeMeasurement(body), now, ".", ":");
    benchmark::DoNotOptimize(values);
  }
}
BENCHMARK(BM_DecodeToRecordValues);

}  // namespace

BENCHMARK_MAIN();

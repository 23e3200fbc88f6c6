/*
 * Turns the body of a configuration reply into the texts the mode dialog shows.
 * MakeModeDialogContent works from the MeterSetup that DecodeConfiguration returns, and that
 * exists only when ContentTestsPass accepts the body. The tests leave out the unit and the mode
 * numbers, so UnitGroup and ModeText have to cope with unknown codes.
 */
#include "device/protocol/mode_dialog_content.h"

#include <cstdio>

#include "device/protocol/frame.h"
#include "device/protocol/name_tables.h"
#include "platform/byte_order.h"

namespace ionlog {
namespace {

constexpr std::uint8_t kFirstChannel = 1;
constexpr std::uint8_t kLastChannel = 5;

// Offsets count from the start byte, which the body lacks. The index is not checked here, so the
// body's length must be tested first.
std::uint8_t BodyByte(std::span<const std::uint8_t> body, std::size_t frame_offset) {
  return body[BodyOffset(frame_offset)];
}

}  // namespace

bool ContentTestsPass(std::span<const std::uint8_t> body) noexcept {
  if (body.size() < kConfigurationBodyLength) return false;
  const std::uint8_t count = BodyByte(body, kConfigurationModeCountOffset);
  const std::uint8_t position = BodyByte(body, kConfigurationModePositionOffset);
  const std::uint8_t channel = BodyByte(body, kConfigurationChannelOffset);
  return count >= 1 && count <= kConfigurationMaxModeCount && position < count &&
         channel >= kFirstChannel && channel <= kLastChannel;
}

std::string ModeEntryText(std::uint8_t mode) {
  char number[8];
  // Mode 7 gives " N   7     " and then its name. The largest number, 255, takes four bytes with
  // the closing zero.
  std::snprintf(number, sizeof number, "%3d", mode);
  return " N " + std::string(number) + "     " + ModeText(mode);
}

std::vector<std::uint8_t> UnitGroup(std::uint8_t unit_code) {
  struct Group {
    std::uint8_t first;
    std::uint8_t last;
  };
  // pH and its potential; potential alone; nitrate units; the ion units; the two temperatures.
  static constexpr Group kGroups[] = {{1, 2}, {3, 3}, {4, 8}, {9, 14}, {15, 15}, {16, 16}};
  // Code 6 falls in 4 to 8 and yields 4, 5, 6, 7, 8. No group reaches past 16, so each returned
  // code is a valid index into UnitNames.
  for (const Group& group : kGroups) {
    if (unit_code < group.first || unit_code > group.last) continue;
    std::vector<std::uint8_t> codes;
    for (int code = group.first; code <= group.last; ++code) {
      codes.push_back(static_cast<std::uint8_t>(code));
    }
    return codes;
  }
  return {};
}

std::optional<MeterSetup> DecodeConfiguration(std::span<const std::uint8_t> body) {
  if (!ContentTestsPass(body)) return std::nullopt;
  MeterSetup setup;
  setup.factory_number = LoadU16Le(&body[BodyOffset(kConfigurationFactoryNumberOffset)]);
  const std::uint8_t count = BodyByte(body, kConfigurationModeCountOffset);
  const auto modes = body.subspan(BodyOffset(kConfigurationModeListOffset), count);
  setup.modes.assign(modes.begin(), modes.end());
  setup.mode_position = BodyByte(body, kConfigurationModePositionOffset);
  setup.unit = BodyByte(body, kConfigurationUnitOffset);
  setup.channel = BodyByte(body, kConfigurationChannelOffset);
  return setup;
}

std::optional<ModeDialogContent> MakeModeDialogContent(std::span<const std::uint8_t> body) {
  const std::optional<MeterSetup> setup = DecodeConfiguration(body);
  if (!setup) return std::nullopt;
  ModeDialogContent content;

  for (const std::uint8_t mode : setup->modes) content.mode_entries.push_back(ModeEntryText(mode));
  // In range: the position was tested against the count, and each mode has added one entry.
  content.mode_selection = content.mode_entries[setup->mode_position];

  content.channel_selection = std::to_string(setup->channel);

  for (const std::uint8_t code : UnitGroup(setup->unit)) {
    // The text alone does not identify a unit: codes 5 and 10 are both "мг/кг".
    content.unit_entries.push_back({std::string(UnitNames[code]), code});
  }
  // A non-empty group proves the unit is in the table; for 0 or 17 the selection stays unset.
  if (!content.unit_entries.empty()) content.unit_selection = std::string(UnitNames[setup->unit]);

  content.factory_number_label =
      "Заводской номер прибора  - " + std::to_string(setup->factory_number);
  return content;
}

}  // namespace ionlog

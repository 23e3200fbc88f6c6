// Arbitrary configuration reply bodies through the mode dialog's contents: the content tests, the
// decoded set-up and the dialog's texts must agree with each other, and an accepted set-up must
// lie within what the tests promise. The first byte chooses whether the body is cut short.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "device/protocol/frame.h"
#include "device/protocol/mode_dialog_content.h"

namespace {

using namespace ionlog;

void Require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const std::uint8_t> body(data, size);
  const bool passes = ContentTestsPass(body);
  const std::optional<MeterSetup> setup = DecodeConfiguration(body);
  const std::optional<ModeDialogContent> content = MakeModeDialogContent(body);
  Require(setup.has_value() == passes && content.has_value() == passes);
  if (!passes) return 0;

  Require(size >= kConfigurationBodyLength);
  Require(!setup->modes.empty() && setup->modes.size() <= kConfigurationMaxModeCount);
  Require(setup->mode_position < setup->modes.size());
  Require(setup->channel >= 1 && setup->channel <= 5);
  Require(content->mode_entries.size() == setup->modes.size());
  Require(content->mode_selection == content->mode_entries[setup->mode_position]);
  Require(content->channel_selection.size() == 1);
  Require(content->unit_entries.size() == UnitGroup(setup->unit).size());
  Require(content->unit_selection.has_value() == !content->unit_entries.empty());
  for (std::uint8_t mode : setup->modes) ModeEntryText(mode);
  return 0;
}

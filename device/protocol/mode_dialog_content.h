#pragma once

// What the mode dialog shows for one configuration reply: pure data, worked out from the reply's
// body so that the dialog itself only copies texts into its lists.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ionlog {

// The byte sent for a list with no entry selected (commands 3 and 4).
inline constexpr std::uint8_t kNoSelectionParameter = 255;

struct UnitEntry {
  std::string text;  // UnitNames[code]
  std::uint8_t code = 0;

  bool operator==(const UnitEntry&) const = default;
};

struct ModeDialogContent {
  std::vector<std::string> mode_entries;  // in the meter's order
  std::string mode_selection;             // the entry of the current mode
  std::string channel_selection;          // "1" to "5"
  std::vector<UnitEntry> unit_entries;    // the current unit's group; empty when it has none
  std::optional<std::string> unit_selection;
  std::string factory_number_label;

  bool operator==(const ModeDialogContent&) const = default;
};

// The meter's set-up as a configuration reply states it.
struct MeterSetup {
  unsigned factory_number = 0;
  std::vector<std::uint8_t> modes;  // mode numbers in the meter's order
  std::uint8_t mode_position = 0;   // into `modes`
  std::uint8_t unit = 0;            // unit code
  std::uint8_t channel = 0;

  bool operator==(const MeterSetup&) const = default;
};

// The content tests of a configuration reply's body (the 56 bytes after the start byte 0x40):
// mode count 1 to 44, current position below the count, channel 1 to 5. A body too short to hold
// a configuration reply fails.
bool ContentTestsPass(std::span<const std::uint8_t> body) noexcept;

// The mode list entry of a mode number: " N ", the number right-aligned in three places, five
// blanks and the mode's name, so the name begins at the twelfth character.
std::string ModeEntryText(std::uint8_t mode);

// The unit codes offered together with the current unit code, in order; empty for 0 and codes
// past the unit table.
std::vector<std::uint8_t> UnitGroup(std::uint8_t unit_code);

// The set-up a configuration reply's body states; nothing when the body fails the content tests.
std::optional<MeterSetup> DecodeConfiguration(std::span<const std::uint8_t> body);

// The dialog's contents from a configuration reply's body (the bytes after the start byte, as the
// worker holds them); nothing when the body fails the content tests, since such a reply must not
// refill the dialog.
std::optional<ModeDialogContent> MakeModeDialogContent(std::span<const std::uint8_t> body);

}  // namespace ionlog

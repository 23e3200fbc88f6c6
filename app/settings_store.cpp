/*
 * Keeps named settings with their defaults in memory and moves them, together with the window
 * geometry, to and from one section of the INI file. Restore has to succeed before Save writes
 * anything, and restored_ carries that from one to the other. Save works on a freshly loaded copy
 * of the file, so changes made to other keys since the start survive.
 */
#include "app/settings_store.h"

#include <array>
#include <limits>

#include "app/ini_file.h"
#include "log/table/log_settings_sink.h"
#include "platform/ascii.h"
#include "platform/parse.h"

namespace ionlog {

// Keys missing from the file are added in the order of this list.
IniPropStorage::IniPropStorage(std::string file_name)
    : file_name_(std::move(file_name)),
      stored_values_{{std::string(kComPortValue), "COM1"},
                     {std::string(kBaudRateValue), "9600"},
                     {std::string(kDbSettingName), ""}} {}

std::string IniPropStorage::StoredValue(std::string_view name) const {
  for (const auto& [stored_name, value] : stored_values_) {
    if (EqualsIgnoringAsciiCase(stored_name, name)) return value;
  }
  return "";
}

void IniPropStorage::SetStoredValue(std::string_view name, std::string_view value) {
  for (auto& [stored_name, stored] : stored_values_) {
    if (EqualsIgnoringAsciiCase(stored_name, name)) {
      stored = value;
      return;
    }
  }
  stored_values_.emplace_back(name, value);
}

RestoredGeometry IniPropStorage::Restore() {
  // Loading comes first: if it throws, no stored value has changed and restored_ is not set.
  const IniFile ini = IniFile::Load(file_name_);
  for (auto& [name, value] : stored_values_) {
    // A key that is present but empty also replaces the default; only a missing key keeps it.
    if (std::optional<std::string> found = ini.Get(kSettingsSection, name)) value = *found;
  }
  auto geometry_value = [&ini](std::string_view key) -> std::optional<int> {
    std::optional<std::string> found = ini.Get(kSettingsSection, key);
    if (!found) return std::nullopt;
    return ParseGeometryValue(*found);
  };
  // The order must follow the members of RestoredGeometry; all four have the same type, so the
  // compiler would not notice a swap.
  RestoredGeometry geometry{geometry_value(kMainFormHeightKey), geometry_value(kMainFormWidthKey),
                            geometry_value(kMainFormLeftKey), geometry_value(kMainFormTopKey)};
  restored_ = true;
  return geometry;
}

bool IniPropStorage::Save(const WindowGeometry& geometry) {
  if (!restored_) return false;
  IniFile ini = IniFile::Load(file_name_);
  const std::array<std::pair<std::string_view, int>, 4> window_values{{
      {kMainFormHeightKey, geometry.height},
      {kMainFormWidthKey, geometry.width},
      {kMainFormLeftKey, geometry.left},
      {kMainFormTopKey, geometry.top},
  }};
  for (const auto& [key, value] : window_values) {
    ini.Set(kSettingsSection, key, std::to_string(value));
  }
  for (const auto& [name, value] : stored_values_) {
    // Set removes the key for an empty value, so an empty DB leaves no line in the file.
    ini.Set(kSettingsSection, name, value);
  }
  IniFile::SaveAtomically(file_name_, ini.Serialize());
  return true;
}

int ParseGeometryValue(std::string_view text) {
  // The largest int is passed as the limit with the cast in mind; a text that gives no number
  // becomes 0.
  return static_cast<int>(ParseWholeNumber(text, std::numeric_limits<int>::max()).value_or(0));
}

}  // namespace ionlog

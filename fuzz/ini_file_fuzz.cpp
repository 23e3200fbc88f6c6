// Parses arbitrary bytes as INI.ini, reads the program's keys from it as start-up does, sets them
// as closing does and parses the written text again. Whatever the file held, the program's own
// values must come back as set, and writing must be stable; a crash, an overread or a broken
// round trip is a fault.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/ini_file.h"
#include "app/settings_store.h"
#include "platform/error.h"

namespace {

using ionlog::IniFile;

constexpr std::string_view kKeys[] = {
    ionlog::kMainFormHeightKey,
    ionlog::kMainFormWidthKey,
    ionlog::kMainFormLeftKey,
    ionlog::kMainFormTopKey,
    ionlog::kComPortValue,
    ionlog::kBaudRateValue,
    "DB",
};
constexpr std::string_view kValues[] = {"480", "-700", "140", "125", "COM1", "9600", "/tmp/л.dbf"};

void Require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  IniFile file = IniFile::Parse(text);
  for (std::string_view key : kKeys) {
    if (const std::optional<std::string> value = file.Get(ionlog::kSettingsSection, key)) {
      ionlog::ParseGeometryValue(*value);
    }
  }
  const std::string first = file.Serialize();
  Require(IniFile::Parse(first).Serialize() == first);

  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    file.Set(ionlog::kSettingsSection, kKeys[i], kValues[i]);
  }
  const std::string written = file.Serialize();
  const IniFile reread = IniFile::Parse(written);
  Require(reread.Serialize() == written);
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    Require(reread.Get(ionlog::kSettingsSection, kKeys[i]) == std::string(kValues[i]));
  }

  // Any value that does not split its line is kept as given.
  const std::string value(text.substr(0, 64));
  try {
    file.Set(ionlog::kSettingsSection, "Extra", value);
    Require(file.Get(ionlog::kSettingsSection, "Extra") ==
            (value.empty() ? std::nullopt : std::optional<std::string>(value)));
  } catch (const ionlog::Error&) {
    Require(value.find_first_of("\r\n") != std::string::npos);
  }
  return 0;
}

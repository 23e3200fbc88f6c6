#pragma once

// The meter's two fixed name tables: unit texts by unit code and ion texts by
// mode number, UTF-8. Also read by the mode dialog.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ionlog {

inline constexpr std::size_t kUnitCount = 17;  // unit codes 0 to 16
inline constexpr std::size_t kModeCount = 45;  // mode numbers 0 to 44

extern const std::array<std::string_view, kUnitCount> UnitNames;
extern const std::array<std::string_view, kModeCount> ModeNames;

// The UNIT text of any unit code: UnitNames[code], or for a code past the table "?" and the code
// in decimal ("?17" ... "?255"), so that the operator sees the code was unknown.
std::string UnitText(std::uint8_t unit_code);

// The ION text of any mode number: ModeNames[mode], or "?45" ... "?255" past the table.
std::string ModeText(std::uint8_t mode);

}  // namespace ionlog

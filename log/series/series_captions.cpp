/*
 * Builds captions by comparing a unit text, its outer blanks removed, with chosen entries of the
 * meter's UnitNames table. The code lists above the functions must therefore stay in step with the
 * order of that table.
 */
#include "log/series/series_captions.h"

#include <cstddef>
#include <initializer_list>

#include "device/protocol/name_tables.h"

namespace ionlog {
namespace {

// Unit codes of the meter's table by the quantity they measure.
constexpr std::initializer_list<std::size_t> kPotentialUnits = {2, 3, 14};
constexpr std::initializer_list<std::size_t> kConcentrationUnits = {5, 6, 7, 8, 10, 11, 12, 13};
constexpr std::size_t kCelsiusUnit = 15;

bool IsOneOf(std::string_view unit, std::initializer_list<std::size_t> codes) {
  for (std::size_t code : codes) {
    if (UnitNames[code] == unit) return true;
  }
  return false;
}

// Returns a view into the caller's text, which must outlive it; a text of blanks alone becomes
// empty.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string QuantityCaption(std::string_view unit) {
  unit = Trimmed(unit);
  if (IsOneOf(unit, kPotentialUnits)) return "E, " + std::string(unit);
  if (IsOneOf(unit, kConcentrationUnits)) return "C, " + std::string(unit);
  if (unit == UnitNames[kCelsiusUnit]) return "t, " + std::string(unit);
  return std::string(unit);
}

std::string ChannelCaption(int64_t chan, std::string_view ion) {
  std::string caption = "Канал " + std::to_string(chan);
  ion = Trimmed(ion);
  // Channel 2 with a blank ion gives "Канал 2", without a dangling comma.
  if (!ion.empty()) caption += ", " + std::string(ion);
  return caption;
}

}  // namespace ionlog

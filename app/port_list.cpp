/*
 * Turns raw port names into a sorted list without duplicates and finds entries in such lists.
 * OrderPortNames filters with ListedName, drops repeats and sorts with PortOrderLess. SelectPort
 * falls back to the first entry, while FindExactItem returns nothing without a match.
 */
#include "app/port_list.h"

#include <algorithm>

#include "platform/ascii.h"

namespace ionlog {
namespace {

constexpr std::size_t kShortestName = 3;
constexpr std::size_t kLongestComName = 5;

bool ListedName(std::string_view name) {
  if (name.size() < kShortestName) return false;
  // COM99 has 5 characters and stays, COM100 has 6 and is dropped; ttyUSB0 is no COM name, so its
  // 7 do not matter.
  return !IsComPortName(name) || name.size() <= kLongestComName;
}

bool PortOrderLess(const std::string& a, const std::string& b) {
  // Comparing lengths first puts COM2 before COM10, which a purely alphabetical order would
  // reverse.
  if (a.size() != b.size()) return a.size() < b.size();
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(LowerAscii(x)) < static_cast<unsigned char>(LowerAscii(y));
  });
}

}  // namespace

bool IsComPortName(std::string_view name) {
  return name.size() >= 3 && EqualsIgnoringAsciiCase(name.substr(0, 3), "COM");
}

std::vector<std::string> OrderPortNames(const std::vector<std::string>& names) {
  std::vector<std::string> ports;
  for (const std::string& name : names) {
    if (!ListedName(name)) continue;
    // This runs before the sort, so the spelling that came first in the input is the one kept.
    bool duplicate = std::any_of(ports.begin(), ports.end(), [&name](const std::string& listed) {
      return EqualsIgnoringAsciiCase(listed, name);
    });
    if (!duplicate) ports.push_back(name);
  }
  std::sort(ports.begin(), ports.end(), PortOrderLess);
  return ports;
}

std::optional<std::size_t> SelectPort(const std::vector<std::string>& ports,
                                      std::string_view stored) {
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (EqualsIgnoringAsciiCase(ports[i], stored)) return i;
  }
  if (ports.empty()) return std::nullopt;
  return 0;
}

std::optional<std::size_t> FindExactItem(const std::vector<std::string>& items,
                                         std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] == text) return i;
  }
  return std::nullopt;
}

}  // namespace ionlog

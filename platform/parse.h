#pragma once

// Whole numbers and decimal fractions from text, the same way everywhere: INI values, field
// texts of a table, the interval box and the tool's command line.

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace ionlog {

// An optional sign ('+' or '-') followed by one or more decimal digits and nothing else, within
// -limit-1 .. limit; nothing for any other text. No blanks are skipped.
[[gnu::always_inline]] inline std::optional<int64_t> ParseWholeNumber(
    std::string_view text, int64_t limit = std::numeric_limits<int64_t>::max()) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  uint64_t magnitude = 0;
  const uint64_t bound = static_cast<uint64_t>(limit) + (negative ? 1 : 0);
  if (text.size() <= 19) {
    // Nineteen digits cannot overflow 64 bits: check the bound once at the end.
    for (char c : text) {
      const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
      if (digit > 9) return std::nullopt;
      magnitude = magnitude * 10 + digit;
    }
    if (magnitude > bound) return std::nullopt;
  } else {
    for (char c : text) {
      if (c < '0' || c > '9') return std::nullopt;
      const unsigned digit = static_cast<unsigned>(c - '0');
      if (magnitude > (bound - digit) / 10) return std::nullopt;
      magnitude = magnitude * 10 + digit;
    }
  }
  if (!negative) return static_cast<int64_t>(magnitude);
  return magnitude == bound ? -limit - 1 : -static_cast<int64_t>(magnitude);
}

// A number with "." as its decimal point whatever the locale, an optional sign and an optional
// exponent; nothing for any other text ("inf" and "nan" included).
std::optional<double> ParseDecimal(std::string_view text);

}  // namespace ionlog

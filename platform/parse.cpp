/*
 * Checks the characters first, then lets from_chars convert, and accepts the result only when the
 * whole text was consumed.
 */
#include "platform/parse.h"

#include <charconv>
#include <system_error>

namespace ionlog {

std::optional<double> ParseDecimal(std::string_view text) {
  // from_chars refuses a leading '+', so it is dropped here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E')) {
      return std::nullopt;
    }
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace ionlog

// Arbitrary texts through the reading series' parsers: VALUE and T texts, and a DATE with a
// TIME. A number read must be finite, and a moment must lie within the years 2000 to 2099.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "log/table/reading_text.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const std::optional<double> value = ionlog::ParseReadingNumber(text)) {
    Require(std::isfinite(*value));
  }
  // The same number with the decimals its text is written with.
  const std::optional<ionlog::WrittenNumber> written = ionlog::ParseReadingValue(text);
  Require(written.has_value() == ionlog::ParseReadingNumber(text).has_value());
  if (written) {
    Require(written->value == *ionlog::ParseReadingNumber(text) && written->decimals >= 0);
  }
  if (const std::optional<double> value = ionlog::ParseTemperatureText(text)) {
    Require(std::isfinite(*value));
  }
  // DATE and TIME as the two parts of the text around its first tab.
  const std::size_t tab = text.find('\t');
  const std::string_view date = text.substr(0, tab);
  const std::string_view time = tab == std::string_view::npos ? "" : text.substr(tab + 1);
  if (const std::optional<int64_t> seconds = ionlog::ParseClockSeconds(date, time)) {
    constexpr int64_t kCentury = int64_t{36525} * 86400;
    Require(*seconds >= 0 && *seconds < kCentury);
  }
  return 0;
}

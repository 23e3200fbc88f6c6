/*
 * Turns numbers into display texts. For a value, the unit code first selects a rule, the rule and
 * the magnitude then select fixed-point, scientific or substitute text, and the decimal separator
 * is put in last. Temperatures share the fixed-point helper but have their own limit and suffix.
 * Times and dates are joined from two-digit groups. Nothing is kept between calls.
 */
#include "device/protocol/format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace ionlog {
namespace {

// Comfortably more than the longest fixed-point text of a float widened to double (39 digits).
constexpr std::size_t kNumberBufferSize = 128;

constexpr std::string_view kPlaceholder = "  -- ";
constexpr int kExponentDigits = 3;

enum class ValueRule { kMillivolt, kPValue, kCelsius, kTitre, kScientific };

ValueRule RuleOfUnit(std::uint8_t unit_code) {
  switch (unit_code) {
    case 2:
    case 3:
    case 14:
      return ValueRule::kMillivolt;
    case 1:
    case 4:
    case 9:
      return ValueRule::kPValue;
    case 15:
      return ValueRule::kCelsius;
    case 16:
      return ValueRule::kTitre;
    default:
      return ValueRule::kScientific;  // 0, 5 to 8, 10 to 13, 17 to 255
  }
}

// Replaces the first '.' only, which is enough because to_chars writes at most one; a text without
// decimals stays as it is.
void ReplaceDecimalPoint(std::string& text, std::string_view decimal_separator) {
  const std::size_t point = text.find('.');
  if (point != std::string::npos) text.replace(point, 1, decimal_separator);
}

// printf "%<min_width>.<decimals>f": exact binary value, rounded to nearest with ties to even,
// right-aligned with blanks; then '.' becomes the decimal separator.
std::string FormatFixed(double value, int decimals, std::size_t min_width,
                        std::string_view decimal_separator) {
  char buffer[kNumberBufferSize];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (error != std::errc()) return std::string();  // unreachable for a float's range
  std::string text(buffer, end);
  // Padding is counted while the point is still one character, so a longer separator does not
  // change the number of blanks: 7.5 with one decimal and width 5 becomes two blanks and "7.5".
  if (text.size() < min_width) text.insert(0, min_width - text.size(), ' ');
  ReplaceDecimalPoint(text, decimal_separator);
  return text;
}

// printf "%.3E" with a signed exponent of exactly three digits on every platform
// (1.23E-002, -4.56E+003).
std::string FormatScientific(double value, std::string_view decimal_separator) {
  char buffer[kNumberBufferSize];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 2);
  if (error != std::errc()) return std::string();
  const std::string_view shortest(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = shortest.find('e');  // to_chars: "d.dde+XX", at least two digits
  // For 0.05, to_chars gives "5.00e-02": the mantissa "5.00" is kept, then come 'E', the sign '-',
  // one padding zero and the digits "02", which makes "5.00E-002".
  std::string text(shortest.substr(0, e));
  ReplaceDecimalPoint(text, decimal_separator);
  text += 'E';
  text += shortest[e + 1];
  const std::string_view digits = shortest.substr(e + 2);
  if (digits.size() < kExponentDigits) text.append(kExponentDigits - digits.size(), '0');
  text += digits;
  return text;
}

std::string InfinityText(double value) { return value < 0 ? "-INF" : "+INF"; }

void AppendTwoDigits(std::string& text, int number) {
  // Drops the sign and the hundreds, so that exactly two digits come out: 7 gives "07", 123 gives
  // "23".
  number = std::abs(number) % 100;
  text += static_cast<char>('0' + number / 10);
  text += static_cast<char>('0' + number % 10);
}

}  // namespace

std::string FormatValueText(std::uint8_t unit_code, float value,
                            std::string_view decimal_separator) {
  const double v = value;  // exact widening: every comparison below is on the single's value
  // Must come first: every comparison with a NaN is false, so it would otherwise end up as a
  // placeholder or as number text.
  if (std::isnan(v)) return std::string();
  const double magnitude = std::fabs(v);
  switch (RuleOfUnit(unit_code)) {
    case ValueRule::kMillivolt:
      // The limit is tested before rounding, so 999.96 still takes this branch and gives "1000.0
      // ".
      if (magnitude < 1000.0) return FormatFixed(v, 1, 5, decimal_separator) + ' ';
      // Tested before the fixed-point call below, which would write an infinity as "inf".
      if (std::isinf(v)) return InfinityText(v) + ' ';
      return FormatFixed(v, 0, 4, decimal_separator) + ' ';
    case ValueRule::kPValue:
      // The single nearest to 99.99 widens to slightly less than 99.99, so a reading of 99.99 is
      // still shown.
      if (magnitude <= 99.99) return FormatFixed(v, 2, 4, decimal_separator) + ' ';
      return std::string(kPlaceholder);
    case ValueRule::kCelsius:
      if (magnitude <= 999.99) return FormatFixed(v, 2, 6, decimal_separator) + ' ';
      return std::string(kPlaceholder);
    case ValueRule::kTitre:
      if (magnitude <= 999.99) return FormatFixed(v, 2, 4, decimal_separator) + ' ';
      return std::string(kPlaceholder);
    case ValueRule::kScientific:
      if (std::isinf(v)) return InfinityText(v);
      return FormatScientific(v, decimal_separator);
  }
  return std::string();
}

std::string FormatTemperatureText(float temperature, std::string_view decimal_separator) {
  const double t = temperature;
  if (std::isnan(t)) return std::string();
  // Width 0 means no padding: 21.5 gives "21.50 °C".
  if (std::fabs(t) <= 999.99) return FormatFixed(t, 2, 0, decimal_separator) + " °C";
  return " ";
}

std::string FormatTimeText(int hour, int minute, int second, std::string_view time_separator) {
  std::string text;
  text.reserve(6 + 2 * time_separator.size());
  AppendTwoDigits(text, hour);
  text += time_separator;
  AppendTwoDigits(text, minute);
  text += time_separator;
  AppendTwoDigits(text, second);
  return text;
}

std::string FormatDateText(int day, int month, int year) {
  std::string text;
  text.reserve(8);
  AppendTwoDigits(text, day);
  text += '.';
  AppendTwoDigits(text, month);
  text += '.';
  AppendTwoDigits(text, year % 100);
  return text;
}

}  // namespace ionlog

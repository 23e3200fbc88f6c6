/*
 * Turns log texts into numbers and ISO moments: ReadingNumber parses what PlainNumberText can then
 * print, while IsoDateTimeText parses and prints in one call. Returned views lie in the caller's
 * room, so the next call with the same room overwrites them.
 */
#include "log/export/analysis_text.h"

#include <charconv>

#include "log/table/reading_text.h"

namespace ionlog {
namespace {

char* PutDigits(char* out, int value, int width) {
  // Fills from the right, so a short value gets leading zeros: 7 with width 2 gives "07". Digits
  // beyond `width` are lost from the left.
  for (int i = width - 1; i >= 0; --i, value /= 10) out[i] = static_cast<char>('0' + value % 10);
  return out + width;
}

}  // namespace

std::string_view PlainNumberText(double value, NumberTextRoom& room) {
  const auto result =
      std::to_chars(room.bytes, room.bytes + sizeof(room.bytes), value, std::chars_format::fixed);
  return std::string_view(room.bytes, static_cast<size_t>(result.ptr - room.bytes));
}

std::optional<double> ReadingNumber(std::string_view text) {
  // The temperature's reading takes VALUE texts as well; its "°C" is optional.
  return ParseTemperatureText(text);
}

std::string_view IsoDateTimeText(std::string_view date, std::string_view time, IsoTextRoom& room) {
  const std::optional<ClockDate> day = ParseDateText(date);
  // The time is read only after a valid date, so testing `clock` alone covers both.
  const std::optional<ClockTime> clock = day ? ParseTimeText(time) : std::nullopt;
  if (!clock) return {};
  char* out = PutDigits(room.bytes, day->year, 4);
  *out++ = '-';
  out = PutDigits(out, day->month, 2);
  *out++ = '-';
  out = PutDigits(out, day->day, 2);
  *out++ = 'T';
  out = PutDigits(out, clock->hour, 2);
  *out++ = ':';
  out = PutDigits(out, clock->minute, 2);
  *out++ = ':';
  out = PutDigits(out, clock->second, 2);
  return std::string_view(room.bytes, static_cast<size_t>(out - room.bytes));
}

}  // namespace ionlog

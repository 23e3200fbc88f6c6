/*
 * Turns log table records into the text parameters the server receives. MirrorFields finds the
 * log's columns once and reads records into a fixed field order; MirrorRowParameters then pairs
 * the original texts with parsed numbers and timestamps. Text that cannot be parsed gives an empty
 * parameter instead of an error, so a damaged cell does not hold back its row.
 */
#include "mirror/mirror_row.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include "log/table/reading_text.h"
#include "log/export/xml_text.h"
#include "platform/parse.h"
#include "platform/path.h"

namespace ionlog {
namespace {

using enum log_field::Index;

PgParam Whole(const std::string& text) {
  // A damaged table may hold more digits than the integer column takes: no number then.
  const std::optional<int64_t> number =
      ParseWholeNumber(text, std::numeric_limits<int32_t>::max() - 1);
  if (!number) return std::nullopt;
  return std::to_string(*number);
}

// to_chars writes the shortest text that reads back as the same double and ignores the locale, so
// the decimal sign is a point everywhere. Infinities and NaN give no value.
PgParam Number(const std::optional<double>& number) {
  if (!number || !std::isfinite(*number)) return std::nullopt;
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *number);
  if (error != std::errc()) return std::nullopt;
  return std::string(buffer, end);
}

std::string Text(const std::string& text) { return MirrorText(text); }

PgParam TextOrNull(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

std::string MirrorText(std::string_view text) {
  // The workbooks' clean-up replaces the same bytes by U+FFFD.
  std::string clean;
  clean.reserve(text.size());
  AppendXmlText(clean, text, /*escape_markup=*/false);
  return clean;
}

// The separator keeps neighbouring fields apart: "ab", "c" and "a", "bc" hash differently. The
// record number and origin are not covered. The hash is sent with the row, so another field order
// or constant would change it for unchanged records.
int64_t MirrorRow::ContentHash() const {
  // FNV-1a over the texts, each closed by a unit separator, then the deleted flag.
  uint64_t hash = 14695981039346656037ULL;
  const auto mix = [&hash](unsigned char byte) {
    hash ^= byte;
    hash *= 1099511628211ULL;
  };
  for (const std::string& text : texts) {
    for (char c : text) mix(static_cast<unsigned char>(c));
    mix(0x1F);
  }
  mix(deleted ? 1 : 0);
  return static_cast<int64_t>(hash);
}

MirrorFields::MirrorFields(const DbfTable& table) {
  for (int i = 0; i < kLogFieldCount; ++i) {
    index_[i] = table.FieldIndex(kLogFieldNames[i]);
    // A negative index must not survive the constructor, because Read uses it unchecked.
    if (index_[i] < 0) table.GetFieldText(kLogFieldNames[i]);  // throws the table layer's message
  }
}

MirrorRow MirrorFields::Read(const DbfTable& table, int64_t recno) const {
  const std::vector<std::string> texts = table.ReadRecordTexts(recno);
  MirrorRow row;
  row.recno = recno;
  row.deleted = table.IsDeleted(recno);
  for (int i = 0; i < kLogFieldCount; ++i) row.texts[i] = texts[static_cast<size_t>(index_[i])];
  return row;
}

// Taken from record 1 even if that is marked deleted. An empty table gives an empty text, which
// LogMirror takes as a sign to wait for the first record.
std::string MirrorFields::Birth(const DbfTable& table) const {
  if (table.RecordCount() == 0) return "";
  const MirrorRow first = Read(table, 1);
  return first.texts[kDate] + " " + first.texts[kTime];
}

std::string MirrorTablePath(const std::string& path) {
  // Through UTF-8 both ways: a path made from the plain string would read it in Windows' ANSI
  // code page. On Windows the separators become '\\', the system's own form.
  std::error_code error;
  const std::filesystem::path given = PathFromUtf8(path);
  const std::filesystem::path absolute = std::filesystem::absolute(given, error);
  // Normalising works on the text alone: "a/../b" becomes "b" without following links. If no
  // absolute path can be formed, the given one is used.
  return PathToUtf8((error ? given : absolute).lexically_normal());
}

MirrorOrigin MakeMirrorOrigin(const DbfTable& table, const std::string& computer,
                              const std::string& port) {
  // The last member keeps the path as the table has it, for opening the file locally; the one
  // before the birth is the cleaned absolute form that names the table on the server. A table
  // lacking a log field throws here.
  return {MirrorText(computer), MirrorText(port), MirrorText(MirrorTablePath(table.path())),
          MirrorText(MirrorFields(table).Birth(table)), table.path()};
}

PgParam MirrorTimestamp(const std::string& date, const std::string& time) {
  const std::optional<int64_t> seconds = ParseClockSeconds(date, time);
  if (!seconds) return std::nullopt;
  using namespace std::chrono;
  // The parsed seconds count from the start of 2000: 86461 is one day, one minute and one second,
  // giving "2000-01-02 00:01:01".
  const sys_seconds moment = sys_days(year(2000) / January / 1) + std::chrono::seconds(*seconds);
  const sys_days day = floor<days>(moment);
  const year_month_day ymd(day);
  const hh_mm_ss clock(moment - day);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02d:%02d:%02d", int(ymd.year()),
                unsigned(ymd.month()), unsigned(ymd.day()), int(clock.hours().count()),
                int(clock.minutes().count()), int(clock.seconds().count()));
  return std::string(buffer);
}

// The parameters are matched by position alone, so their order must agree with the statement that
// takes them. Value, temperature and both date and time pairs go twice, as text and parsed, so
// that an unreadable reading still arrives as it was written.
std::vector<PgParam> MirrorRowParameters(const MirrorOrigin& origin, const MirrorRow& row) {
  const auto& t = row.texts;
  return {origin.computer,
          origin.table_path,
          origin.table_birth,
          std::to_string(row.recno),
          TextOrNull(origin.port),
          Whole(t[kN]),
          Whole(t[kNdev]),
          Whole(t[kMode]),
          Whole(t[kChan]),
          Text(t[kUnit]),
          Text(t[kIon]),
          Text(t[kValue]),
          Number(ParseReadingNumber(t[kValue])),
          Text(t[kT]),
          Number(ParseTemperatureText(t[kT])),
          Text(t[kDevTime]),
          Text(t[kDevDate]),
          MirrorTimestamp(t[kDevDate], t[kDevTime]),
          Text(t[kTime]),
          Text(t[kDate]),
          MirrorTimestamp(t[kDate], t[kTime]),
          Text(t[kNote]),
          row.deleted ? "true" : "false",
          std::to_string(row.ContentHash())};
}

}  // namespace ionlog

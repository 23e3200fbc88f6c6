#include "log/export/json_lines.h"

#include <optional>
#include <tuple>

#include "log/export/analysis_text.h"
#include "log/export/table_walk.h"
#include "platform/utf8_text.h"
#include "platform/parse.h"

namespace ionlog {
namespace {

using enum log_field::Index;

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendEscape(ChunkedText& out, unsigned code) {
  switch (code) {
    case '"':
      out.append("\\\"");
      return;
    case '\\':
      out.append("\\\\");
      return;
    case '\n':
      out.append("\\n");
      return;
    case '\r':
      out.append("\\r");
      return;
    case '\t':
      out.append("\\t");
      return;
    case '\b':
      out.append("\\b");
      return;
    case '\f':
      out.append("\\f");
      return;
    default:
      const char escape[] = {'\\',
                             'u',
                             kHexDigits[(code >> 12) & 15],
                             kHexDigits[(code >> 8) & 15],
                             kHexDigits[(code >> 4) & 15],
                             kHexDigits[code & 15]};
      out.append(escape, sizeof escape);
  }
}

void AppendNumberOrNull(ChunkedText& out, std::string_view text) {
  // The four numeric fields hold whole numbers in their shortest form: their own text.
  if (!text.empty() && text.size() < 16 && ParseWholeNumber(text) && text[0] != '+' &&
      (text.size() == 1 || text[text[0] == '-'] != '0')) {
    out.append(text);
    return;
  }
  NumberTextRoom room;
  if (const std::optional<double> number = ReadingNumber(text)) {
    out.append(PlainNumberText(*number, room));
  } else {
    out.append("null");
  }
}

}  // namespace

void AppendJsonString(ChunkedText& out, std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  out.push_back('"');
  size_t plain_start = 0;
  size_t j = 0;
  const auto replace = [&](size_t length, unsigned code, bool escape) {
    out.append(text.substr(plain_start, j - plain_start));
    if (escape) {
      AppendEscape(out, code);
    } else {
      out.append(kReplacementCharacter);
    }
    plain_start = j += length;
  };
  while (j < n) {
    const unsigned char c = bytes[j];
    if (c < 0x80) {
      if (c < 0x20 || c == '"' || c == '\\' || c == 0x7F) {
        replace(1, c, true);
      } else {
        ++j;
      }
      continue;
    }
    // A two-byte character beyond the C1 controls (Cyrillic, most of the notes' letters).
    if (c >= 0xC2 && c <= 0xDF && j + 1 < n && (bytes[j + 1] & 0xC0) == 0x80 &&
        (c > 0xC2 || bytes[j + 1] >= 0xA0)) {
      j += 2;
      continue;
    }
    size_t invalid = 0;
    const size_t length = Utf8SequenceLength(bytes + j, n - j, &invalid);
    if (length == 0) {
      replace(invalid, 0, false);
    } else if (length == 2 && c == 0xC2 && bytes[j + 1] < 0xA0) {
      replace(2, bytes[j + 1], true);  // C1: U+0080 to U+009F
    } else if (length == 3 && c == 0xE2 && bytes[j + 1] == 0x80 &&
               (bytes[j + 2] == 0xA8 || bytes[j + 2] == 0xA9)) {
      replace(3, 0x2000u + (bytes[j + 2] - 0x80u), true);
    } else {
      j += length;
    }
  }
  out.append(text.substr(plain_start));
  out.push_back('"');
}

JsonLinesWriter::JsonLinesWriter(const DbfTable& table) {
  for (size_t i = 0; i < fields_.size(); ++i) {
    const int index = table.FieldIndex(kLogFieldNames[i]);
    fields_[i] = index >= 0 ? &table.fields()[index] : nullptr;
  }
}

std::string_view JsonLinesWriter::Text(int log_field, std::string_view record,
                                       FieldTextBuffer& buffer) const {
  const FieldInfo* field = fields_[log_field];
  return field != nullptr ? FieldTextInRecord(*field, record, buffer) : std::string_view();
}

void JsonLinesWriter::AppendRecord(ChunkedText& out, std::string_view record) {
  out.append("{\"n\":");
  AppendNumberOrNull(out, Text(kN, record, buffer_));
  out.append(",\"factory_number\":");
  AppendNumberOrNull(out, Text(kNdev, record, buffer_));
  out.append(",\"mode\":");
  AppendNumberOrNull(out, Text(kMode, record, buffer_));
  out.append(",\"channel\":");
  AppendNumberOrNull(out, Text(kChan, record, buffer_));
  out.append(",\"ion\":");
  AppendJsonString(out, Text(kIon, record, buffer_));
  out.append(",\"unit\":");
  AppendJsonString(out, Text(kUnit, record, buffer_));
  const std::string_view value = Text(kValue, record, buffer_);
  out.append(",\"value\":");
  AppendNumberOrNull(out, value);
  out.append(",\"value_text\":");
  AppendJsonString(out, value);
  const std::string_view temperature = Text(kT, record, buffer_);
  out.append(",\"temperature\":");
  AppendNumberOrNull(out, temperature);
  out.append(",\"temperature_text\":");
  AppendJsonString(out, temperature);
  IsoTextRoom room;
  for (const auto& [key, date, time] : {std::tuple(",\"time\":", kDate, kTime),
                                        std::tuple(",\"meter_time\":", kDevDate, kDevTime)}) {
    out.append(key);
    const std::string_view moment =
        IsoDateTimeText(Text(date, record, buffer_), Text(time, record, second_buffer_), room);
    if (moment.empty()) {
      out.append("null");
    } else {
      out.push_back('"');
      out.append(moment);
      out.push_back('"');
    }
  }
  out.append(",\"note\":");
  AppendJsonString(out, Text(kNote, record, buffer_));
  out.append("}\n");
}

bool WriteJsonLines(DbfTable& table, const TextSink& sink, const ProgressCallback& progress) {
  JsonLinesWriter writer(table);
  return WriteTableText(
      table, sink, [](ChunkedText&) {},
      [&writer](ChunkedText& text, std::string_view record) { writer.AppendRecord(text, record); },
      {}, progress);
}

}  // namespace ionlog

/*
 * Turns log records into JSON text, one object per line, ready to go to a sink in pieces. Field
 * positions are looked up once per table; each record's stored bytes are then read field by field,
 * and the resulting text goes either through the number path, which falls back to null, or through
 * the string path, which escapes it. The reading buffers are reused from field to field, so a text
 * must be appended before its buffer is filled again.
 */
#include "log/export/json_lines.h"

#include <optional>
#include <tuple>

#include "log/export/analysis_text.h"
#include "log/export/table_walk.h"
#include "log/export/utf8_walk.h"
#include "platform/parse.h"
#include "platform/utf8_text.h"

namespace ionlog {
namespace {

using enum log_field::Index;

constexpr char kHexDigits[] = "0123456789abcdef";

// The JSON escape of the character `code`, put together in `room` where it has no short form.
std::string_view Escape(unsigned code, char (&room)[6]) {
  switch (code) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    default:
      room[0] = '\\';
      room[1] = 'u';
      room[2] = kHexDigits[(code >> 12) & 15];
      room[3] = kHexDigits[(code >> 8) & 15];
      room[4] = kHexDigits[(code >> 4) & 15];
      room[5] = kHexDigits[code & 15];
      return std::string_view(room, sizeof room);
  }
}

// Text is copied unchanged only if it is already a valid JSON number: JSON allows neither a
// leading plus nor leading zeros. The index `text[0] == '-'` skips a minus sign, so "-12" is
// checked at '1' and passes, while "007" and "-0" go on to be parsed and written anew.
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
  out.push_back('"');
  // One room serves the whole string because AppendEscapedUtf8 appends each replacement before it
  // visits the next piece.
  char room[6];
  AppendEscapedUtf8(out, text, [&room](std::string_view piece, Utf8Piece kind) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
    switch (kind) {
      case Utf8Piece::kAscii:
        // JSON itself demands escapes only below 0x20 and for the quote and backslash; 0x7F is an
        // addition.
        if (bytes[0] < 0x20 || bytes[0] == '"' || bytes[0] == '\\' || bytes[0] == 0x7F) {
          return Escape(bytes[0], room);
        }
        // An empty view means "keep as is": the piece joins the run that is copied in one go.
        return std::string_view();
      case Utf8Piece::kCharacter:
        if (piece.size() == 2 && bytes[0] == 0xC2 && bytes[1] < 0xA0) {
          return Escape(bytes[1], room);  // C1: U+0080 to U+009F
        }
        // U+2028 and U+2029, which some readers take for line ends.
        if (piece.size() == 3 && bytes[0] == 0xE2 && bytes[1] == 0x80 &&
            (bytes[2] == 0xA8 || bytes[2] == 0xA9)) {
          // The last byte's low bits complete the code: 0xA8 - 0x80 = 0x28, giving 0x2028.
          return Escape(0x2000u + (bytes[2] - 0x80u), room);
        }
        return std::string_view();
      case Utf8Piece::kBroken:
        break;
    }
    return kReplacementCharacter;
  });
  out.push_back('"');
}

JsonLinesWriter::JsonLinesWriter(const DbfTable& table) {
  for (size_t i = 0; i < fields_.size(); ++i) {
    const int index = table.FieldIndex(kLogFieldNames[i]);
    // These point into the table's own field list, so the table must outlive the writer.
    fields_[i] = index >= 0 ? &table.fields()[index] : nullptr;
  }
}

std::string_view JsonLinesWriter::Text(int log_field, std::string_view record,
                                       FieldTextBuffer& buffer) const {
  const FieldInfo* field = fields_[log_field];
  return field != nullptr ? FieldTextInRecord(*field, record, buffer) : std::string_view();
}

void JsonLinesWriter::AppendRecord(ChunkedText& out, std::string_view record) {
  // Each later key literal brings its own leading comma, so "n" has to stay first.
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
  // The view may lie in `buffer_`, so both uses come before the next read into it.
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
    // Date and time are needed at once, hence the second buffer.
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
  // Line feeds inside strings are escaped, so this one alone ends the record.
  out.append("}\n");
}

bool WriteJsonLines(DbfTable& table, const TextSink& sink, const ProgressCallback& progress) {
  JsonLinesWriter writer(table);
  // Head and tail are empty because JSON Lines has no enclosing array.
  return WriteTableText(
      table, sink, [](ChunkedText&) {},
      [&writer](ChunkedText& text, std::string_view record) { writer.AppendRecord(text, record); },
      {}, progress);
}

}  // namespace ionlog

#pragma once

// Log records as JSON Lines: one JSON object per record on a line of its own, UTF-8, for
// scripts (jq, Python's json) that read the readings as they come or from a table.

#include <array>
#include <string_view>

#include "dbf/dbf_table.h"
#include "log/export/chunked_text.h"
#include "log/table/log_schema.h"
#include "platform/progress.h"

namespace ionlog {

// `text` as a JSON string, quotes included: the quote, the backslash and every control character
// escaped, and U+2028 and U+2029 too, so that no reader splits the line; broken UTF-8 replaced
// by U+FFFD.
void AppendJsonString(ChunkedText& out, std::string_view text);

// Writes the objects of one table's records. The keys, in this order: "n" (the running number
// N), "factory_number" (NDEV), "mode", "channel", then "ion", "unit" (texts), "value" (the number
// VALUE stands for, or null), "value_text" (VALUE as stored), "temperature" (the number of T,
// or null), "temperature_text" (T as stored), "time" (the computer's DATE and TIME as ISO 8601,
// "2026-12-16T14:03:27", or null where they do not read), "meter_time" (DEV_DATE and DEV_TIME
// the same way) and "note". The four whole numbers are numbers, or null when the field is
// empty. Every control character is escaped and broken UTF-8 becomes U+FFFD, so that each line
// is valid JSON; a field the table lacks reads as empty.
class JsonLinesWriter {
 public:
  explicit JsonLinesWriter(const DbfTable& table);

  // Appends the object of the record whose stored bytes are `record`, and a line feed.
  void AppendRecord(ChunkedText& out, std::string_view record);

 private:
  std::string_view Text(int log_field, std::string_view record, FieldTextBuffer& buffer) const;

  std::array<const FieldInfo*, kLogFieldCount> fields_{};  // by log field; nullptr when missing
  FieldTextBuffer buffer_;
  FieldTextBuffer second_buffer_;
};

// The JSON Lines of the table's active records in table order, passed to `sink`; false, with
// nothing passed, when the table is not open or holds no records at all. Afterwards the first
// record is current. `progress` hears of the records walked; a stop throws Cancelled.
bool WriteJsonLines(DbfTable& table, const TextSink& sink, const ProgressCallback& progress = {});

}  // namespace ionlog

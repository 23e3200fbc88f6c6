/*
 * Builds the CSV in two stages: PlanColumns first turns the export columns into a flat list of CSV
 * columns with their field indexes looked up, then WriteCsv hands WriteTableText one callback for
 * the header and one for each record. Both callbacks run over the same plan, which keeps every
 * cell under its title. Titles and plain texts go through AppendField for quoting, while numbers
 * and moments are appended as they are. WriteCsvFile runs the same walk with a file as the sink.
 */
#include "log/export/csv_export.h"

#include <optional>

#include "log/export/analysis_text.h"
#include "log/export/table_walk.h"
#include "log/export/utf8_walk.h"
#include "log/table/log_schema.h"
#include "platform/ascii.h"
#include "platform/utf8_text.h"

namespace ionlog {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kRowEnd = "\r\n";
constexpr std::string_view kTextTitleSuffix = " (текст)";
constexpr std::string_view kComputerMomentTitle = "Дата и время";
constexpr std::string_view kMeterMomentTitle = "Дата и время_";

// What a CSV column holds.
enum class CsvCell { kText, kNumber, kMoment };

// One column of the file. An export column can make several: a VALUE or T makes a number and a
// text from the same field, and a clock's later column adds a moment.
struct CsvColumn {
  CsvCell cell;
  std::string title;
  int field = -1;       // the field shown (the date for a moment); -1 when the table lacks it
  int time_field = -1;  // a moment's time
};

// `text` as one CSV field: quoted, with its quotes doubled, when it holds a comma, a quote, a
// semicolon or a line break; broken UTF-8 replaced by U+FFFD.
void AppendField(ChunkedText& out, std::string_view text) {
  // The first pass only looks, so a field that needs no change is appended in one piece. The two
  // flags are independent: broken UTF-8 alone is replaced without adding quotes.
  bool quote = false;
  bool valid = true;
  WalkUtf8(text, [&](std::string_view piece, Utf8Piece kind) {
    if (kind == Utf8Piece::kAscii) {
      const char c = piece[0];
      quote = quote || c == '"' || c == ',' || c == ';' || c == '\r' || c == '\n';
    } else if (kind == Utf8Piece::kBroken) {
      valid = false;
    }
  });
  if (!quote && valid) {
    out.append(text);  // the usual field: numbers, times, words, Russian notes
    return;
  }
  // The outer quotes are written here and the inner ones doubled by the callback: a,"b" comes out
  // as "a,""b""". An empty result from the callback leaves the piece as it is.
  if (quote) out.push_back('"');
  AppendEscapedUtf8(out, text, [](std::string_view piece, Utf8Piece kind) {
    if (kind == Utf8Piece::kBroken) return kReplacementCharacter;
    if (kind == Utf8Piece::kAscii && piece[0] == '"') return std::string_view("\"\"");
    return std::string_view();
  });
  if (quote) out.push_back('"');
}

bool IsField(std::string_view name, std::string_view field) {
  return EqualsIgnoringAsciiCase(name, field);
}

// The CSV columns of the export columns, in their order.
std::vector<CsvColumn> PlanColumns(const std::vector<ExportColumn>& columns,
                                   const DbfTable& table) {
  struct Clock {
    std::string_view date, time, title;
    int seen = 0;
    int listed = 0;
  };
  // `listed` counts how many of a clock's two columns the export has, and must be complete before
  // the plan is built, because `seen` is compared with it to find the later one.
  Clock clocks[] = {{kFieldDate, kFieldTime, kComputerMomentTitle},
                    {kFieldDevDate, kFieldDevTime, kMeterMomentTitle}};
  for (const ExportColumn& column : columns) {
    for (Clock& clock : clocks) {
      if (IsField(column.field, clock.date) || IsField(column.field, clock.time)) ++clock.listed;
    }
  }
  std::vector<CsvColumn> plan;
  for (const ExportColumn& column : columns) {
    const int field = table.FieldIndex(column.field);
    const std::string title = WholeWordTitle(column.title);
    if (IsField(column.field, kFieldValue) || IsField(column.field, kFieldT)) {
      plan.push_back({CsvCell::kNumber, title, field});
      plan.push_back({CsvCell::kText, title + std::string(kTextTitleSuffix), field});
      continue;
    }
    plan.push_back({CsvCell::kText, title, field});
    for (Clock& clock : clocks) {
      if (!IsField(column.field, clock.date) && !IsField(column.field, clock.time)) continue;
      // With DATE, VALUE, TIME the count is 1 of 2 at DATE and 2 of 2 at TIME, so the moment
      // follows TIME. With TIME alone it is 1 of 1 there, and the date still comes from the table,
      // since both indexes are looked up by field name.
      if (++clock.seen == clock.listed) {
        plan.push_back({CsvCell::kMoment, std::string(clock.title), table.FieldIndex(clock.date),
                        table.FieldIndex(clock.time)});
      }
    }
  }
  return plan;
}

}  // namespace

bool WriteCsv(const std::vector<ExportColumn>& columns, DbfTable& table, const TextSink& sink,
              const ProgressCallback& progress) {
  if (!HasStoredRecords(table)) return false;
  const std::vector<CsvColumn> plan = PlanColumns(columns, table);
  const std::vector<FieldInfo>& fields = table.fields();
  FieldTextBuffer buffer;
  // A moment needs its date and time texts at once, so the time gets its own buffer and cannot
  // overwrite the date.
  FieldTextBuffer time_buffer;
  NumberTextRoom number_room;
  IsoTextRoom iso_room;
  return WriteTableText(
      table, sink,
      [&](ChunkedText& text) {
        text.append(kByteOrderMark);
        for (size_t i = 0; i < plan.size(); ++i) {
          if (i > 0) text.push_back(',');
          AppendField(text, plan[i].title);
        }
        text.append(kRowEnd);
      },
      [&](ChunkedText& text, std::string_view record) {
        for (size_t i = 0; i < plan.size(); ++i) {
          if (i > 0) text.push_back(',');
          const CsvColumn& column = plan[i];
          // The comma is already written, so skipping a missing field leaves an empty cell and the
          // later cells stay under their titles.
          if (column.field < 0) continue;
          const std::string_view field = FieldTextInRecord(fields[column.field], record, buffer);
          switch (column.cell) {
            case CsvCell::kText:
              AppendField(text, field);
              break;
            case CsvCell::kNumber:
              // A text that is no number leaves this cell empty, and the text column after it
              // still shows what was there. "6,86" gives 6.86 here and "6,86" in quotes there,
              // because of its comma.
              if (const std::optional<double> number = ReadingNumber(field)) {
                text.append(PlainNumberText(*number, number_room));
              }
              break;
            case CsvCell::kMoment:
              if (column.time_field >= 0) {
                // Needs no AppendField: the result is empty or made of digits, '-', ':' and 'T'.
                text.append(IsoDateTimeText(
                    field, FieldTextInRecord(fields[column.time_field], record, time_buffer),
                    iso_room));
              }
              break;
          }
        }
        text.append(kRowEnd);
      },
      {}, progress);
}

bool WriteCsvFile(const std::string& path, const std::vector<ExportColumn>& columns,
                  DbfTable& table, const ProgressCallback& progress) {
  return WriteTextFile(
      path, table,
      [&](const TextSink& sink, const ProgressCallback& walk_progress) {
        // Takes the callback WriteTextFile supplies, not the outer `progress`, which must not hear
        // the total before the file is on the disk.
        return WriteCsv(columns, table, sink, walk_progress);
      },
      progress);
}

}  // namespace ionlog

#pragma once

// The log table as CSV for analysis programs (Python's csv and pandas, R, spreadsheets): RFC
// 4180, comma-separated, UTF-8 with a byte-order mark (so that Excel shows the Cyrillic right),
// CR LF after every row.

#include <string>
#include <string_view>
#include <vector>

#include "dbf/dbf_table.h"
#include "log/export/chunked_text.h"
#include "log/export/grid_export.h"
#include "platform/progress.h"

namespace ionlog {

// Writes the table's active records in table order under one header row of the columns' titles,
// passed to `sink`; a title the grid breaks over two lines after a hyphen is written as the whole
// word ("Темпе- ратура" as "Температура"). Every column is written, in the order given, hidden or
// shown: the file is for analysis and holds both clocks. VALUE and T are numbers with a point (""
// where the text is no number), each followed by a column of its original text titled with
// " (текст)" after the title; each clock gets a column of its moment as ISO 8601
// ("2026-12-16T14:03:27", "" where it does not read) after the later of its DATE and TIME columns,
// titled "Дата и время" for the computer's and "Дата и время_" for the meter's; every other field
// is its text. A field with a comma, a quote, a semicolon or a line break is quoted, its quotes
// doubled; broken UTF-8 is written as U+FFFD. A column whose field the table lacks gets empty
// cells. False, with nothing passed, when the table is not open or holds no records at all.
// Afterwards the first record is current. `progress` hears of the records walked; a stop throws
// Cancelled.
bool WriteCsv(const std::vector<ExportColumn>& columns, DbfTable& table, const TextSink& sink,
              const ProgressCallback& progress = {});

// Writes that text as the file at `path`, as WriteTextFile writes a text (a stop through
// `progress` leaves no file and an existing target as it was).
bool WriteCsvFile(const std::string& path, const std::vector<ExportColumn>& columns,
                  DbfTable& table, const ProgressCallback& progress = {});

}  // namespace ionlog

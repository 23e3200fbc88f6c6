#pragma once

// The grid export module: the clipboard text and the SpreadsheetML workbook of any grid over any
// open table, and the writing of a workbook to a file. The exports follow the grid's columns in
// display order and include only the columns shown.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/dbf_table.h"
#include "log/export/chunked_text.h"
#include "platform/progress.h"

namespace ionlog {

// One grid column as the exports see it.
struct ExportColumn {
  std::string title;  // UTF-8
  std::string field;  // name of the table field shown in the column
  int width = 0;      // current width in pixels
  bool shown = true;
};

// The log grid's columns as designed (kGridColumns), for the normal or the extended view.
std::vector<ExportColumn> DesignColumns(bool extended_view);

// Tab-separated text of the table's active records under a title line: TAB after every cell,
// CR LF after every line, passed to `sink`. False, with nothing passed, when the table is not
// open or holds no records at all. A shown column naming a field the table lacks throws the
// table layer's error at the first record, before the first piece. Afterwards the first record
// is current. `progress` hears of the records walked (WriteTableText); a stop throws Cancelled.
bool WriteCopyGridText(const std::vector<ExportColumn>& columns, DbfTable& table,
                       const TextSink& sink, const ProgressCallback& progress = {});
// The same text in one string; nullopt when there is nothing to copy.
std::optional<std::string> CopyGridText(const std::vector<ExportColumn>& columns, DbfTable& table);

// The complete SpreadsheetML workbook of the table's active records, passed to `sink`; false,
// with nothing passed, when the table is not open or holds no records at all. A shown column
// whose field the table lacks gets its title cell but no data cells. Cell texts that XML cannot
// carry (control characters, broken UTF-8) are written as U+FFFD. Afterwards the first record is
// current. `progress` as for WriteCopyGridText.
bool WriteSpreadsheetXml(const std::vector<ExportColumn>& columns, DbfTable& table,
                         const TextSink& sink, const ProgressCallback& progress = {});
// The same workbook in one string; "" when there is nothing to export.
std::string GridToSpreadsheetXml(const std::vector<ExportColumn>& columns, DbfTable& table);

// Writes the workbook as the file at `path`, piece by piece into a temporary file beside it
// that replaces the target only once it is complete and on the disk; false, with nothing
// written, when there is nothing to export. On failure the temporary file is removed, an
// existing target is left as it was, and Error is thrown with the table layer's wording. A stop
// through `progress` throws Cancelled the same way: no file, an existing target as it was.
bool WriteSpreadsheetXmlFile(const std::string& path, const std::vector<ExportColumn>& columns,
                             DbfTable& table, const ProgressCallback& progress = {});

// Writes the text that `write` passes to its sink as the file at `path`, piece by piece into a
// temporary file beside it that replaces the target only once it is complete and on the disk;
// false, with nothing written, when the table holds no records. On failure the temporary file
// is removed, an existing target is left as it was, and Error is thrown with the table layer's
// wording. `write` passes its walk's progress to the callback it is given, which tells
// `progress` of the walk and of the total once the file is on the disk, just before it takes
// the target's place; a stop throws Cancelled as a failure would.
bool WriteTextFile(const std::string& path, const DbfTable& table,
                   const std::function<bool(const TextSink&, const ProgressCallback&)>& write,
                   const ProgressCallback& progress = {});

// Writes `text` as the file at `path` through a temporary file beside it that replaces the
// target only once it is complete and on the disk. On failure the temporary file is removed,
// an existing target is left as it was, and Error is thrown with the table layer's wording.
void WriteWorkbookFile(const std::string& path, std::string_view text);

// `path` with the extension of its file name (what follows the last dot of the name, folders
// aside) replaced by `ext`, or `ext` appended when the name has none. `ext` includes its dot.
std::string ForceExtension(const std::string& path, std::string_view ext);

}  // namespace ionlog

#pragma once

// The file formats a table's records are saved in, in the order of the save dialog's filters:
// the one table by which the window's Save (by the filter chosen) and the tool's export (by the
// output's extension) choose what to write.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/dbf_table.h"
#include "log/export/grid_export.h"
#include "platform/progress.h"

namespace ionlog {

enum class ExportFormatId { kDbf, kSpreadsheetXml, kXlsx, kCsv };

// Writes the active records of `table` under `columns` as the file at `path`, replacing it only
// once complete; false, with nothing written, when there is nothing to export.
using ExportWriter = bool (*)(const std::string& path, const std::vector<ExportColumn>& columns,
                              DbfTable& table, const ProgressCallback& progress);

struct ExportFormat {
  ExportFormatId id;
  std::string_view filter;     // the save dialog's filter caption
  std::string_view extension;  // forced onto the chosen name, dot included
  // Null for the table copy, which is no export of columns but a new table that then becomes
  // the log table (CopyTableFile).
  ExportWriter write;
  // The rows of a sheet, its title row included, past which the records go on on a further
  // sheet; 0 where the file has no such limit.
  int64_t sheet_rows;
};

// Every format, in the order of the save dialog's filters.
const std::array<ExportFormat, 4>& ExportFormats();

// The format of the save dialog's filter `index`; SpreadsheetML for an index of no filter.
const ExportFormat& ExportFormatOfFilter(int index);

// The format an export to `path` writes, by the extension of its file name in any letter case:
// .xlsx and .csv, SpreadsheetML for any other. Never the table copy.
const ExportFormat& ExportFormatOfPath(std::string_view path);

}  // namespace ionlog

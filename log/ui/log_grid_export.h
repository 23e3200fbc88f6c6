#pragma once

#include <string>
#include <vector>

#include "log/grid_export.h"

namespace ionlog {

class LogGrid;
class LogTable;

// The grid's columns as the exports see them: display order, shown or hidden, current widths.
std::vector<ExportColumn> GridExportColumns(const LogGrid& grid);
// Puts the grid's table on the clipboard as text; nothing when the table holds no records.
void CopyGridToClipboard(LogGrid* grid);
// The workbook of the grid's table, or "" when there is nothing to export.
std::string GridToSpreadsheetXml(LogGrid* grid);
// Writes the grid's table as an .xlsx workbook at `path` (WriteXlsxWorkbook); false, with
// nothing written, when there is nothing to export.
bool WriteGridXlsx(LogGrid* grid, const std::string& path);
// Makes the first record current and tells the views; a record that cannot be read leaves the
// current record where it was. For walks over the table that end in an error.
void ReturnToFirst(LogTable* table) noexcept;

}  // namespace ionlog

#pragma once

#include <string>
#include <vector>

#include "log/export/grid_export.h"

namespace ionlog {

class LogGrid;
class LogTable;

// The grid's columns as the exports see them: display order, shown or hidden, current widths.
std::vector<ExportColumn> GridExportColumns(const LogGrid& grid);
// Whether the grid's table is open and holds records (deleted ones count): whether the exports
// have anything to write.
bool HasRecordsToExport(const LogGrid& grid);
// Puts the grid's table on the clipboard as text; nothing when the table holds no records.
void CopyGridToClipboard(LogGrid* grid);
// Writes the grid's table as a SpreadsheetML workbook at `path` (WriteSpreadsheetXmlFile), the
// grid held for the walk; false, with nothing written, when there is nothing to export.
bool WriteGridWorkbook(LogGrid* grid, const std::string& path);
// Writes the grid's table as an .xlsx workbook at `path` (WriteXlsxWorkbook); false, with
// nothing written, when there is nothing to export.
bool WriteGridXlsx(LogGrid* grid, const std::string& path);
// Writes the grid's table as CSV at `path` (WriteCsvFile; every column, in display order);
// false, with nothing written, when there is nothing to export.
bool WriteGridCsv(LogGrid* grid, const std::string& path);
// Makes the first record current and tells the views; a record that cannot be read leaves the
// current record where it was. For walks over the table that end in an error.
void ReturnToFirst(LogTable* table) noexcept;

}  // namespace ionlog

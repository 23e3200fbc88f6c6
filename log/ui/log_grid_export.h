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
// Makes the first record current and tells the views; a record that cannot be read leaves the
// current record where it was. For walks over the table that end in an error.
void ReturnToFirst(LogTable* table) noexcept;

}  // namespace ionlog

#pragma once

// The Office Open XML workbook (.xlsx) of a grid over an open table: the same records and
// columns as the other grid exports, with numbers as numbers, the clocks as dates and times,
// the title row frozen and an autofilter over it. Written through libxlsxwriter in its
// constant-memory mode, row by row.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/dbf_table.h"
#include "log/export/grid_export.h"
#include "platform/progress.h"

namespace ionlog {

// The number a cell text of VALUE or T stands for: blanks around it ignored, '.' or ',' as the
// decimal separator, an exponent allowed ("4.05E+001"), a trailing "°C" ignored. nullopt for
// any other text ("  -- ", free text).
std::optional<double> ParseCellNumber(std::string_view text);

// Writes the table's active records under a title row as an .xlsx workbook at `path`, with the
// shown columns in display order and widths of about pixels/7 characters: N, NDEV, MODE and
// CHAN as numbers, VALUE and T as numbers where ParseCellNumber reads them, DATE and DEV_DATE
// as dates (format dd.mm.yy) and TIME and DEV_TIME as times of day (hh:mm:ss) where they read
// as the grid's "dd.mm.yy" and "hh:mm:ss" (a spreadsheet can sort, filter and plot by them),
// everything else as text. Returns false and writes nothing when the table is not open or holds
// no records at all. A shown column whose field the table lacks gets its title cell but no data
// cells. The file is made beside the target and replaces it only once complete; on failure it is
// removed, an existing target is left as it was, and Error is thrown with the table layer's
// wording. `progress` hears of the records walked, out of twice the record count (packing the
// file at the end takes about as long as the rows and tells nothing), and of that total once
// the file is complete on the disk; a stop throws Cancelled, with no file left and an existing target as it was.
// Afterwards the first record is current.
bool WriteXlsxWorkbook(const std::string& path, const std::vector<ExportColumn>& columns,
                       DbfTable& table, const ProgressCallback& progress = {});

// True when `path` names an .xlsx file (the extension in any letter case).
bool HasXlsxExtension(std::string_view path);

}  // namespace ionlog

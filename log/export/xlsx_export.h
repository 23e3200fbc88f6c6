#pragma once

// The Office Open XML workbook (.xlsx) of a grid over an open table: the same records and
// columns as the other grid exports, with numbers as numbers, the clocks as dates and times,
// the title row frozen and an autofilter over it, on as many sheets as the records need.
// Written through libxlsxwriter in its constant-memory mode, row by row and sheet by sheet.

#include <cstdint>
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

// The rows of a worksheet, its title row included: the most a spreadsheet program shows
// (libxlsxwriter's LXW_ROW_MAX).
inline constexpr int64_t kXlsxSheetRows = 1048576;

// How a workbook is laid out.
struct XlsxOptions {
  // The rows of each sheet, its title row included (2 at least, kXlsxSheetRows at most): the
  // records go on on a further sheet past them. Tests make it small.
  int64_t sheet_rows = kXlsxSheetRows;
};

// Writes the table's active records as an .xlsx workbook at `path`, with the shown columns in
// display order and widths of about pixels/7 characters: N, NDEV, MODE and CHAN as numbers,
// VALUE and T as numbers where ParseCellNumber reads them, shown with as many decimals as their
// texts have ("7.00" as 7.00, through the number format "0.00"), DATE and DEV_DATE as dates
// (format dd.mm.yy) and TIME and DEV_TIME as times of day (hh:mm:ss) where they read as the
// grid's "dd.mm.yy" and "hh:mm:ss" (a spreadsheet can sort, filter and plot by them),
// everything else as text. The records fill the sheet "TALVEN ION" under a title row and go on
// on the sheets "TALVEN ION (2)", "TALVEN ION (3)", … once a sheet's rows are full, so that
// every active record is in the workbook; each sheet has the title row, the column widths, its
// title row frozen and an autofilter over its rows. Returns false and writes nothing when the
// table is not open or holds no records at all. A shown column whose field the table lacks gets
// its title cell but no data cells. The file is made beside the target and replaces it only
// once complete; on failure it is removed, an existing target is left as it was, and Error is
// thrown with the table layer's wording. `progress` hears of the records walked, out of twice
// the record count (packing the file at the end takes about as long as the rows and tells
// nothing), and of that total once the file is complete on the disk; a stop throws Cancelled,
// with no file left and an existing target as it was. Afterwards the first record is current.
bool WriteXlsxWorkbook(const std::string& path, const std::vector<ExportColumn>& columns,
                       DbfTable& table, const ProgressCallback& progress = {});
bool WriteXlsxWorkbook(const std::string& path, const std::vector<ExportColumn>& columns,
                       DbfTable& table, const ProgressCallback& progress,
                       const XlsxOptions& options);

}  // namespace ionlog

/*
 * Checks the list of export formats and the two ways to pick one from it: by the index of a
 * dialog's filter and by the extension of a path. The first test compares the list entry by entry,
 * and the order matters because a filter's index is the position in it. The second compares the
 * ids chosen for a set of paths. Both ways fall back to SpreadsheetML when nothing matches.
 */
#include "log/export/export_format.h"

#include <gtest/gtest.h>

#include <string>

#include "log/export/xlsx_export.h"

namespace ionlog {
namespace {

using enum ExportFormatId;

TEST(ExportFormatTest, FormatsFollowTheSaveDialogsFiltersAndOnlyTheWorkbookHasSheets) {
  struct Row {
    ExportFormatId id;
    const char* filter;
    const char* extension;
    bool writes_columns;
    int64_t sheet_rows;
  };
  const Row expected[] = {
      {kDbf, "DBF files (*.dbf)", ".dbf", false, 0},
      {kSpreadsheetXml, "XSL files (*.xls)", ".xls", true, 0},
      {kXlsx, "Excel 2007+ (*.xlsx)", ".xlsx", true, kXlsxSheetRows},
      {kCsv, "CSV (*.csv)", ".csv", true, 0},
  };
  ASSERT_EQ(ExportFormats().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const ExportFormat& format = ExportFormats()[i];
    SCOPED_TRACE(expected[i].filter);
    EXPECT_EQ(format.id, expected[i].id);
    EXPECT_EQ(format.filter, expected[i].filter);
    EXPECT_EQ(format.extension, expected[i].extension);
    // Only kDbf has a null write, so the pointer needs a check before a call.
    EXPECT_EQ(format.write != nullptr, expected[i].writes_columns);
    EXPECT_EQ(format.sheet_rows, expected[i].sheet_rows);
    // Comparing addresses demands the list's own entry, not an equal copy.
    EXPECT_EQ(&ExportFormatOfFilter(static_cast<int>(i)), &format);
  }
  // A dialog that reports no filter, or one past the list, gets the default SpreadsheetML.
  EXPECT_EQ(ExportFormatOfFilter(-1).id, kSpreadsheetXml);
  // Four formats take the indexes 0 to 3, so 4 is the first one past the end.
  EXPECT_EQ(ExportFormatOfFilter(4).id, kSpreadsheetXml);
}

TEST(ExportFormatTest, PathChoosesByTheFileNamesLastExtensionInAnyCase) {
  struct Case {
    const char* path;
    ExportFormatId id;
  };
  // In "b.xlsx/c" the dot belongs to a folder, and "xlsx" without a dot is a plain name.
  for (const Case& c : {
           Case{"a/b.xlsx", kXlsx}, Case{"B.XLSX", kXlsx}, Case{"a/b.csv", kCsv},
           Case{"B.CsV", kCsv}, Case{"b.xls", kSpreadsheetXml}, Case{"b.xlsx/c", kSpreadsheetXml},
           Case{"b.csv/c", kSpreadsheetXml}, Case{"b.csv.xls", kSpreadsheetXml},
           Case{"b.xlsx.txt", kSpreadsheetXml}, Case{"xlsx", kSpreadsheetXml},
           Case{"csv", kSpreadsheetXml}, Case{"report", kSpreadsheetXml},
           Case{"log.dbf", kSpreadsheetXml},  // a table copy is the tool's `copy`, not export
       }) {
    EXPECT_EQ(ExportFormatOfPath(c.path).id, c.id) << c.path;
  }
}

}  // namespace
}  // namespace ionlog

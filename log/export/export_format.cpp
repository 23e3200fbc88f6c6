/*
 * Keeps the table of save formats and picks an entry by filter index or by path; both lookups fall
 * back to the same entry, so a caller always gets a format.
 */
#include "log/export/export_format.h"

#include "log/export/csv_export.h"
#include "log/export/xlsx_export.h"
#include "platform/ascii.h"

namespace ionlog {
namespace {

// Position of the fallback entry in kFormats; it must change along with the order of that table.
constexpr size_t kSpreadsheetXml = 1;

const std::array<ExportFormat, 4> kFormats = {{
    {ExportFormatId::kDbf, "DBF files (*.dbf)", ".dbf", nullptr, 0},
    {ExportFormatId::kSpreadsheetXml, "XSL files (*.xls)", ".xls", WriteSpreadsheetXmlFile, 0},
    {ExportFormatId::kXlsx, "Excel 2007+ (*.xlsx)", ".xlsx", WriteXlsxWorkbook, kXlsxSheetRows},
    {ExportFormatId::kCsv, "CSV (*.csv)", ".csv", WriteCsvFile, 0},
}};

// Whether the file name of `path` ends in `extension` (dot included) in any letter case, as its
// last extension.
bool HasExtension(std::string_view path, std::string_view extension) {
  // With no slash, rfind gives npos and adding 1 wraps to 0, so the whole path is the name. In
  // "a.csv/run" the name is "run", which has no extension.
  const std::string_view name = path.substr(path.rfind('/') + 1);
  const size_t dot = name.rfind('.');
  return dot != std::string_view::npos && EqualsIgnoringAsciiCase(name.substr(dot), extension);
}

}  // namespace

const std::array<ExportFormat, 4>& ExportFormats() { return kFormats; }

const ExportFormat& ExportFormatOfFilter(int index) {
  if (index < 0 || static_cast<size_t>(index) >= kFormats.size()) return kFormats[kSpreadsheetXml];
  return kFormats[static_cast<size_t>(index)];
}

const ExportFormat& ExportFormatOfPath(std::string_view path) {
  for (const ExportFormat& format : kFormats) {
    // Entries without a writer are passed over, so "a.dbf" gets SpreadsheetML.
    if (format.write != nullptr && HasExtension(path, format.extension)) return format;
  }
  return kFormats[kSpreadsheetXml];
}

}  // namespace ionlog

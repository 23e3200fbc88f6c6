#include "log/export/xlsx_export.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "dbf/dbf_errors.h"
#include "log/export/table_walk.h"
#include "log/export/xml_text.h"
#include "log/table/log_schema.h"
#include "log/table/reading_text.h"
#include "platform/ascii.h"
#include "platform/atomic_file.h"

namespace ionlog {
namespace {

constexpr char kSheetName[] = "TALVEN ION";
constexpr double kPixelsPerCharacter = 7.0;
static_assert(kXlsxSheetRows == LXW_ROW_MAX);
// The most decimals a number cell is shown with; a text with more (a tiny number in exponent
// form) is shown in the spreadsheet's general format.
constexpr int kMostCellDecimals = 15;
// The grid's forms of the clocks, as spreadsheet number formats.
constexpr char kDateFormat[] = "dd.mm.yy";
constexpr char kTimeFormat[] = "hh:mm:ss";
// A spreadsheet's day number of 2000-01-01 (days from 1899-12-30), and the seconds of a day.
constexpr double kSpreadsheetDayOf2000 = 36526;
constexpr double kSecondsPerDay = 86400;

// How the cells of a column are written.
enum class CellKind {
  kNumber,
  kNumberWhereReadable,
  kDateWhereReadable,
  kTimeWhereReadable,
  kText
};

CellKind KindOf(std::string_view field) {
  for (std::string_view name : {kFieldN, kFieldNdev, kFieldMode, kFieldChan}) {
    if (EqualsIgnoringAsciiCase(field, name)) return CellKind::kNumber;
  }
  if (EqualsIgnoringAsciiCase(field, kFieldValue) || EqualsIgnoringAsciiCase(field, kFieldT)) {
    return CellKind::kNumberWhereReadable;
  }
  if (EqualsIgnoringAsciiCase(field, kFieldDate) || EqualsIgnoringAsciiCase(field, kFieldDevDate)) {
    return CellKind::kDateWhereReadable;
  }
  if (EqualsIgnoringAsciiCase(field, kFieldTime) || EqualsIgnoringAsciiCase(field, kFieldDevTime)) {
    return CellKind::kTimeWhereReadable;
  }
  return CellKind::kText;
}

// The formats of the clocks' cells.
struct ClockFormats {
  lxw_format* date = nullptr;
  lxw_format* time = nullptr;
};

// The number of a VALUE or T text with the decimals it is written with ("7.00": two): blanks
// around it and a trailing "°C" ignored.
std::optional<WrittenNumber> CellNumber(std::string_view text) {
  constexpr std::string_view kCelsius = "°C";
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.ends_with(kCelsius)) text.remove_suffix(kCelsius.size());
  return ParseReadingValue(text);
}

// The number formats "0", "0.0", "0.00", … by their decimals, each added to the workbook when a
// cell first needs it: a table's readings have few.
class DecimalFormats {
 public:
  explicit DecimalFormats(lxw_workbook* workbook) : workbook_(workbook) {}

  // The format showing `decimals` decimals; null (the general format) past kMostCellDecimals.
  lxw_format* For(int decimals) {
    if (decimals < 0 || decimals > kMostCellDecimals) return nullptr;
    lxw_format*& format = formats_[static_cast<size_t>(decimals)];
    if (format == nullptr) {
      format = workbook_add_format(workbook_);
      std::string pattern = "0";
      if (decimals > 0) pattern.append(".").append(static_cast<size_t>(decimals), '0');
      if (format != nullptr) format_set_num_format(format, pattern.c_str());
    }
    return format;
  }

 private:
  lxw_workbook* workbook_;
  std::array<lxw_format*, kMostCellDecimals + 1> formats_{};
};

struct CellFormats {
  ClockFormats clocks;
  DecimalFormats* numbers;
};

// The spreadsheet's date or time number of a clock text, with its format; nothing when the text
// does not read as one.
std::optional<std::pair<double, lxw_format*>> ClockCell(CellKind kind, std::string_view text,
                                                        const ClockFormats& formats) {
  if (kind == CellKind::kDateWhereReadable) {
    if (const std::optional<ClockDate> date = ParseDateText(text)) {
      return std::pair(kSpreadsheetDayOf2000 + static_cast<double>(DaysSince2000(*date)),
                       formats.date);
    }
  } else if (kind == CellKind::kTimeWhereReadable) {
    if (const std::optional<ClockTime> time = ParseTimeText(text)) {
      const int seconds = time->hour * 3600 + time->minute * 60 + time->second;
      return std::pair(seconds / kSecondsPerDay, formats.time);
    }
  }
  return std::nullopt;
}

// The text as a cell may hold it, as in the SpreadsheetML export (libxlsxwriter escapes the
// markup itself).
std::string CellText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendXmlText(out, text, /*escape_markup=*/false);
  return out;
}

// A workbook being written; one that is never closed is freed without writing anything.
class Workbook {
 public:
  explicit Workbook(const std::string& path) {
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    workbook_ = workbook_new_opt(path.c_str(), &options);
  }
  ~Workbook() {
    if (workbook_ != nullptr) lxw_workbook_free(workbook_);
  }
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  lxw_workbook* get() const { return workbook_; }
  lxw_error Close() {
    lxw_workbook* workbook = workbook_;
    workbook_ = nullptr;
    return workbook_close(workbook);  // frees it in every case
  }

 private:
  lxw_workbook* workbook_ = nullptr;
};

struct ShownColumn {
  const ExportColumn* column;
  int field_index;  // -1 when the table lacks the field
  CellKind kind;
};

// Writes one data cell; libxlsxwriter's error when it refuses it.
lxw_error WriteCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const FieldValue& value,
                    const ShownColumn& column, const DbfTable& table, const CellFormats& formats) {
  if (const auto* whole = std::get_if<int64_t>(&value)) {
    if (column.kind == CellKind::kText) {
      return worksheet_write_string(sheet, row, col, FieldValueText(value, 0).c_str(), nullptr);
    }
    return worksheet_write_number(sheet, row, col, static_cast<double>(*whole), nullptr);
  }
  if (const auto* number = std::get_if<double>(&value)) {
    const int decimals = table.fields()[column.field_index].decimals;
    if (column.kind == CellKind::kText) {
      return worksheet_write_string(sheet, row, col, FieldValueText(value, decimals).c_str(),
                                    nullptr);
    }
    lxw_format* format =
        column.kind == CellKind::kNumberWhereReadable ? formats.numbers->For(decimals) : nullptr;
    return worksheet_write_number(sheet, row, col, *number, format);
  }
  if (const auto* text = std::get_if<std::string>(&value)) {
    if (column.kind == CellKind::kNumberWhereReadable) {
      if (const std::optional<WrittenNumber> parsed = CellNumber(*text)) {
        return worksheet_write_number(sheet, row, col, parsed->value,
                                      formats.numbers->For(parsed->decimals));
      }
    }
    if (const auto clock = ClockCell(column.kind, *text, formats.clocks)) {
      return worksheet_write_number(sheet, row, col, clock->first, clock->second);
    }
    if (!text->empty()) {
      return worksheet_write_string(sheet, row, col, CellText(*text).c_str(), nullptr);
    }
  }
  return LXW_NO_ERROR;
}

// The name of the workbook's sheet `index` (from 0): "TALVEN ION", then "TALVEN ION (2)", …
std::string SheetName(int index) {
  std::string name = kSheetName;
  if (index > 0) name.append(" (").append(std::to_string(index + 1)).append(")");
  return name;
}

// Adds the sheet `index` with the columns' widths and the title row; null when libxlsxwriter
// cannot.
lxw_worksheet* AddSheet(lxw_workbook* workbook, int index, const std::vector<ShownColumn>& shown,
                        lxw_format* title_format) {
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, SheetName(index).c_str());
  if (sheet == nullptr) return nullptr;
  for (lxw_col_t col = 0; col < shown.size(); ++col) {
    worksheet_set_column(sheet, col, col, shown[col].column->width / kPixelsPerCharacter, nullptr);
    worksheet_write_string(sheet, 0, col, CellText(shown[col].column->title).c_str(), title_format);
  }
  return sheet;
}

// Freezes the sheet's title row and puts the autofilter over its rows up to `last_row`.
void FinishSheet(lxw_worksheet* sheet, lxw_row_t last_row, size_t columns) {
  worksheet_freeze_panes(sheet, 1, 0);
  if (columns > 0) {
    worksheet_autofilter(sheet, 0, 0, last_row, static_cast<lxw_col_t>(columns - 1));
  }
}

// Writes the workbook file at `path` and returns libxlsxwriter's result; a record that cannot
// be read throws, and the workbook is then freed without writing the file.
lxw_error WriteWorkbook(const std::string& path, const std::vector<ExportColumn>& columns,
                        DbfTable& table, ProgressReporter& reporter, lxw_row_t sheet_rows) {
  Workbook workbook(path);
  if (workbook.get() == nullptr) return LXW_ERROR_MEMORY_MALLOC_FAILED;
  lxw_format* title_format = workbook_add_format(workbook.get());
  DecimalFormats decimal_formats(workbook.get());
  const CellFormats formats{
      {workbook_add_format(workbook.get()), workbook_add_format(workbook.get())}, &decimal_formats};
  if (title_format == nullptr || formats.clocks.date == nullptr || formats.clocks.time == nullptr) {
    return LXW_ERROR_MEMORY_MALLOC_FAILED;
  }
  format_set_bold(title_format);
  format_set_num_format(formats.clocks.date, kDateFormat);
  format_set_num_format(formats.clocks.time, kTimeFormat);

  std::vector<ShownColumn> shown;
  for (const ExportColumn& column : columns) {
    if (column.shown) {
      shown.push_back({&column, table.FieldIndex(column.field), KindOf(column.field)});
    }
  }
  int sheets = 0;
  lxw_worksheet* sheet = AddSheet(workbook.get(), sheets++, shown, title_format);
  if (sheet == nullptr) return LXW_ERROR_MEMORY_MALLOC_FAILED;

  // In constant-memory mode a sheet's rows go to its file as they are written, so each sheet is
  // written to its end before the next is begun.
  FirstRecordOnExit first_on_exit(table);
  lxw_row_t row = 0;
  for (table.First(); !table.Eof(); table.Next()) {
    if (row + 1 == sheet_rows) {
      FinishSheet(sheet, row, shown.size());
      sheet = AddSheet(workbook.get(), sheets++, shown, title_format);
      if (sheet == nullptr) return LXW_ERROR_MEMORY_MALLOC_FAILED;
      row = 0;
    }
    ++row;
    for (lxw_col_t col = 0; col < shown.size(); ++col) {
      if (shown[col].field_index < 0) continue;
      const lxw_error written = WriteCell(sheet, row, col, table.GetField(shown[col].field_index),
                                          shown[col], table, formats);
      if (written != LXW_NO_ERROR) return written;
    }
    reporter.Step(table.RecNo());
  }
  FinishSheet(sheet, row, shown.size());
  return workbook.Close();
}

}  // namespace

std::optional<double> ParseCellNumber(std::string_view text) {
  const std::optional<WrittenNumber> number = CellNumber(text);
  if (!number) return std::nullopt;
  return number->value;
}

bool WriteXlsxWorkbook(const std::string& path, const std::vector<ExportColumn>& columns,
                       DbfTable& table, const ProgressCallback& progress) {
  return WriteXlsxWorkbook(path, columns, table, progress, XlsxOptions());
}

bool WriteXlsxWorkbook(const std::string& path, const std::vector<ExportColumn>& columns,
                       DbfTable& table, const ProgressCallback& progress,
                       const XlsxOptions& options) {
  if (!table.IsOpen() || table.RecordCount() == 0) return false;
  ReplacingFile file(path);
  ThrowIfReplaceFailed(path, file.failure());
  // libxlsxwriter packs the sheets into the file only when the workbook closes, which takes about
  // as long as writing its rows and cannot report: the rows count as the first half of the work.
  ProgressReporter reporter(&progress, 2 * table.RecordCount());
  const auto sheet_rows =
      static_cast<lxw_row_t>(std::clamp<int64_t>(options.sheet_rows, 2, kXlsxSheetRows));
  const lxw_error written = WriteWorkbook(file.LendPath(), columns, table, reporter, sheet_rows);
  if (written == LXW_ERROR_CREATING_XLSX_FILE) ThrowUnableToOpen(path);
  if (written != LXW_NO_ERROR) ThrowWriteFailed();
  // A workbook is never empty: an empty file means the library wrote it under another name (one
  // it could not open as given), and the replace refuses it rather than lose the target.
  ThrowIfReplaceFailed(path, file.Commit([&] { reporter.Finish(); }));
  return true;
}

}  // namespace ionlog

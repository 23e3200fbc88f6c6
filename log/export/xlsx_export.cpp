#include "log/export/xlsx_export.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include "dbf/dbf_errors.h"
#include "log/export/analysis_text.h"
#include "log/export/table_walk.h"
#include "log/export/xml_text.h"
#include "log/table/log_schema.h"
#include "log/table/reading_text.h"
#include "platform/ascii.h"
#include "platform/atomic_file.h"
#include "platform/file.h"
#include "platform/path.h"

namespace ionlog {
namespace {

constexpr char kSheetName[] = "TALVEN ION";
constexpr double kPixelsPerCharacter = 7.0;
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

void WriteCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const FieldValue& value,
               const ShownColumn& column, const DbfTable& table, const ClockFormats& formats) {
  if (const auto* whole = std::get_if<int64_t>(&value)) {
    if (column.kind == CellKind::kText) {
      worksheet_write_string(sheet, row, col, FieldValueText(value, 0).c_str(), nullptr);
    } else {
      worksheet_write_number(sheet, row, col, static_cast<double>(*whole), nullptr);
    }
  } else if (const auto* number = std::get_if<double>(&value)) {
    if (column.kind == CellKind::kText) {
      const int decimals = table.fields()[column.field_index].decimals;
      worksheet_write_string(sheet, row, col, FieldValueText(value, decimals).c_str(), nullptr);
    } else {
      worksheet_write_number(sheet, row, col, *number, nullptr);
    }
  } else if (const auto* text = std::get_if<std::string>(&value)) {
    const std::optional<double> parsed =
        column.kind == CellKind::kNumberWhereReadable ? ParseCellNumber(*text) : std::nullopt;
    const auto clock = ClockCell(column.kind, *text, formats);
    if (parsed) {
      worksheet_write_number(sheet, row, col, *parsed, nullptr);
    } else if (clock) {
      worksheet_write_number(sheet, row, col, clock->first, clock->second);
    } else if (!text->empty()) {
      worksheet_write_string(sheet, row, col, CellText(*text).c_str(), nullptr);
    }
  }
}

// Writes the workbook file at `path` and returns libxlsxwriter's result; a record that cannot
// be read throws, and the workbook is then freed without writing the file.
lxw_error WriteWorkbook(const std::string& path, const std::vector<ExportColumn>& columns,
                        DbfTable& table, ProgressReporter& reporter) {
  Workbook workbook(path);
  if (workbook.get() == nullptr) return LXW_ERROR_MEMORY_MALLOC_FAILED;
  lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), kSheetName);
  lxw_format* title_format = workbook_add_format(workbook.get());
  ClockFormats clock_formats{workbook_add_format(workbook.get()),
                             workbook_add_format(workbook.get())};
  if (sheet == nullptr || title_format == nullptr || clock_formats.date == nullptr ||
      clock_formats.time == nullptr) {
    return LXW_ERROR_MEMORY_MALLOC_FAILED;
  }
  format_set_bold(title_format);
  format_set_num_format(clock_formats.date, kDateFormat);
  format_set_num_format(clock_formats.time, kTimeFormat);

  std::vector<ShownColumn> shown;
  for (const ExportColumn& column : columns) {
    if (column.shown) {
      shown.push_back({&column, table.FieldIndex(column.field), KindOf(column.field)});
    }
  }
  for (lxw_col_t col = 0; col < shown.size(); ++col) {
    worksheet_set_column(sheet, col, col, shown[col].column->width / kPixelsPerCharacter, nullptr);
    worksheet_write_string(sheet, 0, col, CellText(shown[col].column->title).c_str(), title_format);
  }

  FirstRecordOnExit first_on_exit(table);
  lxw_row_t row = 0;
  for (table.First(); !table.Eof(); table.Next()) {
    ++row;
    for (lxw_col_t col = 0; col < shown.size(); ++col) {
      if (shown[col].field_index < 0) continue;
      WriteCell(sheet, row, col, table.GetField(shown[col].field_index), shown[col], table,
                clock_formats);
    }
    reporter.Step(table.RecNo());
  }
  worksheet_freeze_panes(sheet, 1, 0);
  if (!shown.empty()) {
    worksheet_autofilter(sheet, 0, 0, std::min<lxw_row_t>(row, LXW_ROW_MAX - 1),
                         static_cast<lxw_col_t>(shown.size() - 1));
  }
  return workbook.Close();
}

// Removes the temporary file unless the export got as far as replacing the target.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!kept_) RemoveFileQuietly(path_);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::string& path() const { return path_; }
  void Keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

}  // namespace

std::optional<double> ParseCellNumber(std::string_view text) { return ReadingNumber(text); }

bool WriteXlsxWorkbook(const std::string& path, const std::vector<ExportColumn>& columns,
                       DbfTable& table, const ProgressCallback& progress) {
  if (!table.IsOpen() || table.RecordCount() == 0) return false;
  if (PathFromUtf8(path).filename().empty()) ThrowUnableToOpen(path);

  TemporaryFile temp(TemporarySiblingPath(path));
  // Made here first, so that a folder that refuses it is reported before any work.
  if (File made = File::Open(temp.path(), FileAccess::kReadWrite, FileCreation::kCreateNew);
      !made.IsOpen()) {
    ThrowUnableToOpen(path, made.error());
  }
  // libxlsxwriter packs the sheet into the file only when the workbook closes, which takes about
  // as long as writing its rows and cannot report: the rows count as the first half of the work.
  ProgressReporter reporter(&progress, 2 * table.RecordCount());
  const lxw_error written = WriteWorkbook(temp.path(), columns, table, reporter);
  if (written == LXW_ERROR_CREATING_XLSX_FILE) ThrowUnableToOpen(path);
  if (written != LXW_NO_ERROR) ThrowWriteFailed();
  File file = File::Open(temp.path(), FileAccess::kReadWrite);
  if (!file.IsOpen() || !file.FlushData() || !file.Close()) ThrowWriteFailed();
  reporter.Finish();
  std::error_code error;
  if (!ReplaceFile(temp.path(), path, error)) ThrowUnableToOpen(path, error);
  temp.Keep();
  return true;
}

bool HasXlsxExtension(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  const size_t dot = name.rfind('.');
  return dot != std::string_view::npos && EqualsIgnoringAsciiCase(name.substr(dot), ".xlsx");
}

}  // namespace ionlog

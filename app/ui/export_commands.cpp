#include "app/ui/export_commands.h"

#include <optional>
#include <utility>

#include "dbf/dbf_errors.h"
#include "log/export/grid_export.h"
#include "log/table/log_schema.h"
#include "log/table/log_table.h"
#include "log/ui/log_grid_export.h"
#include "platform/file.h"
#include "widgets/dialogs.h"

namespace ionlog {
namespace {

constexpr int kDbfFilter = 0;   // "DBF files"; 1 is "XSL files"
constexpr int kXlsxFilter = 2;  // "Excel 2007+"
constexpr int kCsvFilter = 3;   // "CSV"

QString DbFolder(const std::string& data_folder) {
  std::string folder = data_folder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return QString::fromStdString(folder + "DB");
}

}  // namespace

ExportCommands::ExportCommands(QWidget* window, LogTable* log_table, LogGrid* grid,
                               Dialogs* dialogs, FileDialogRequest* save_request,
                               std::string data_folder)
    : window_(window),
      log_table_(log_table),
      grid_(grid),
      dialogs_(dialogs),
      save_request_(save_request),
      data_folder_(std::move(data_folder)) {}

void ExportCommands::Clear() { log_table_->ClearLogTable(); }

void ExportCommands::Copy() { CopyGridToClipboard(grid_); }

void ExportCommands::Save() {
  save_request_->directory = DbFolder(data_folder_);
  if (!HasRecordsToExport(*grid_)) return;
  // The workbook is written after the dialog, straight into its file; the table shows its first
  // record from here on, as once the walk is done.
  ReturnToFirst(log_table_);
  std::optional<SaveChoice> choice = dialogs_->GetSaveFileName(window_, *save_request_);
  if (!choice) return;
  if (choice->filter_index >= 0) save_request_->filter_index = choice->filter_index;
  if (choice->filter_index == kDbfFilter) {
    SaveLogTableAs(QString::fromStdString(ForceExtension(choice->path.toStdString(), ".dbf")));
    return;
  }
  const bool xlsx = choice->filter_index == kXlsxFilter;
  const bool csv = choice->filter_index == kCsvFilter;
  const std::string path =
      ForceExtension(choice->path.toStdString(), xlsx ? ".xlsx" : csv ? ".csv" : ".xls");
  // Replacing the open table's file would leave the table writing into a file no name reaches.
  if (log_table_->IsOpen() && IsSameFile(path, log_table_->table().path())) {
    ThrowUnableToOpen(path);
  }
  if (xlsx) {
    WriteGridXlsx(grid_, path);
  } else if (csv) {
    WriteGridCsv(grid_, path);
  } else {
    WriteGridWorkbook(grid_, path);
  }
}

void ExportCommands::SaveLogTableAs(const QString& path) {
  const std::string target = path.toStdString();
  try {
    log_table_->CopyLogTableTo(target);
  } catch (...) {
    ReturnToFirst(log_table_);  // the failed copy still walked the table
    throw;
  }
  log_table_->CloseLogTable();
  log_table_->OpenLogTable(target);
}

}  // namespace ionlog

// Clear, Copy and Save of the main window: the whole log table emptied, put on the clipboard as
// text, written as a workbook or copied into a new table file.

#include <QAction>
#include <QPushButton>
#include <optional>
#include <string>

#include "app/ui/main_form.h"
#include "dbf/dbf_copy.h"
#include "dbf/dbf_errors.h"
#include "log/log_schema.h"
#include "log/ui/log_grid_export.h"
#include "platform/file.h"
#include "widgets/guarded.h"

namespace ionlog {
namespace {

constexpr int kDbfFilter = 0;  // "DBF files"; the other filter is "XSL files"

QString DbFolder(const std::string& executable_folder) {
  std::string folder = executable_folder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return QString::fromStdString(folder + "DB");
}

}  // namespace

void TMainForm::ConnectExportControls() {
  connect(clear_grid_button_, &QPushButton::clicked, this,
          Guarded(this, dialogs_, [this] { ClearGridClick(); }));
  connect(copy_grid_button_, &QPushButton::clicked, this,
          Guarded(this, dialogs_, [this] { CopyGridClick(); }));
  connect(save_grid_button_, &QPushButton::clicked, this,
          Guarded(this, dialogs_, [this] { SaveGridClick(); }));
  connect(menu_item1_, &QAction::triggered, this,
          Guarded(this, dialogs_, [this] { ASaveAsExecute(); }));
}

void TMainForm::ClearGridClick() {
  if (!log_table_->IsOpen()) return;
  DbfTable& table = log_table_->table();
  log_table_->DisableControls();
  table.set_sync_each_post(false);
  try {
    for (table.First(); !table.Eof();) table.Delete();
    table.Flush();
  } catch (...) {
    table.set_sync_each_post(true);
    log_table_->RecordsChanged();
    log_table_->EnableControls();
    throw;
  }
  table.set_sync_each_post(true);
  log_table_->RecordsChanged();
  log_table_->EnableControls();
}

void TMainForm::CopyGridClick() { CopyGridToClipboard(grid_); }

void TMainForm::ASaveAsExecute() { save_grid_button_->click(); }

void TMainForm::SaveGridClick() {
  sddba_.directory = DbFolder(options_.executable_folder);
  const std::string workbook = GridToSpreadsheetXml(grid_);
  if (workbook.empty()) return;
  std::optional<SaveChoice> choice = dialogs_->GetSaveFileName(this, sddba_);
  if (!choice) return;
  if (choice->filter_index >= 0) sddba_.filter_index = choice->filter_index;
  if (choice->filter_index == kDbfFilter) {
    SaveLogTableAs(QString::fromStdString(ForceExtension(choice->path.toStdString(), ".dbf")));
    return;
  }
  const std::string path = ForceExtension(choice->path.toStdString(), ".xls");
  // Replacing the open table's file would leave the table writing into a file no name reaches.
  if (log_table_->IsOpen() && IsSameFile(path, log_table_->table().path())) {
    ThrowUnableToOpen(path);
  }
  WriteWorkbookFile(path, workbook);
}

void TMainForm::SaveLogTableAs(const QString& path) {
  const std::string target = path.toStdString();
  try {
    CopyTableFile(log_table_->table(), target);
  } catch (...) {
    ReturnToFirst(log_table_.get());  // the failed copy still walked the table
    throw;
  }
  CloseLogTable();
  OpenLogTable(path);
}

}  // namespace ionlog

// Clear, Copy and Save of the main window: the whole log table emptied, put on the clipboard as
// text, written as a workbook or copied into a new table file.

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <optional>
#include <string>

#include "app/ui/guarded.h"
#include "app/ui/main_form.h"
#include "dbf/dbf_copy.h"
#include "dbf/dbf_errors.h"
#include "platform/file.h"
#include "log/log_schema.h"
#include "log/ui/log_grid.h"
#include "log/ui/log_table_model.h"

namespace ionlog {
namespace {

constexpr int kDbfFilter = 0;  // "DBF files"; the other filter is "XSL files"

LogTable* TableOfGrid(const LogGrid& grid) {
  const auto* model = qobject_cast<const LogTableModel*>(grid.model());
  return model != nullptr ? model->log_table() : nullptr;
}

// Hides a widget for a walk over the whole table and shows it again however the walk ends.
class HiddenWhile {
 public:
  explicit HiddenWhile(QWidget* widget) : widget_(widget), was_hidden_(widget->isHidden()) {
    widget_->hide();
  }
  ~HiddenWhile() {
    if (!was_hidden_) widget_->show();
  }
  HiddenWhile(const HiddenWhile&) = delete;
  HiddenWhile& operator=(const HiddenWhile&) = delete;

 private:
  QWidget* widget_;
  bool was_hidden_;
};

// Makes the first record current and tells the views; a record that cannot be read leaves the
// current record where it was.
void ReturnToFirst(LogTable* table) noexcept {
  try {
    table->First();
  } catch (const std::exception&) {
  }
}

// Holds the table's visual controls for a walk; on the way out the first record becomes current
// and the controls are released, so the grid redraws once.
class HeldWhile {
 public:
  explicit HeldWhile(LogTable* table) : table_(table) { table_->DisableControls(); }
  ~HeldWhile() {
    ReturnToFirst(table_);
    table_->EnableControls();
  }
  HeldWhile(const HeldWhile&) = delete;
  HeldWhile& operator=(const HeldWhile&) = delete;

 private:
  LogTable* table_;
};

QString DbFolder(const std::string& executable_folder) {
  std::string folder = executable_folder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return QString::fromStdString(folder + "DB");
}

}  // namespace

std::vector<ExportColumn> GridExportColumns(const LogGrid& grid) {
  const QHeaderView* header = grid.horizontalHeader();
  const QAbstractItemModel* model = grid.model();
  std::vector<ExportColumn> columns;
  if (model == nullptr) return columns;
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    if (logical < 0 || logical >= kGridColumnCount) continue;
    ExportColumn column;
    column.title = model->headerData(logical, Qt::Horizontal).toString().toStdString();
    column.field = std::string(kGridColumns[logical].field);
    column.width = header->sectionSize(logical);
    column.shown = !header->isSectionHidden(logical);
    columns.push_back(std::move(column));
  }
  return columns;
}

void CopyGridToClipboard(LogGrid* grid) {
  LogTable* table = TableOfGrid(*grid);
  if (table == nullptr || !table->IsOpen() || table->table().RecordCount() == 0) return;
  const std::vector<ExportColumn> columns = GridExportColumns(*grid);
  HiddenWhile hidden(grid);
  std::optional<std::string> text;
  try {
    text = CopyGridText(columns, table->table());
  } catch (...) {
    ReturnToFirst(table);  // the walk moved the table's current record behind the grid's back
    throw;
  }
  if (text) {
    QGuiApplication::clipboard()->setText(
        QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size())));
  }
  table->First();
}

std::string GridToSpreadsheetXml(LogGrid* grid) {
  LogTable* table = TableOfGrid(*grid);
  if (table == nullptr || !table->IsOpen() || table->table().RecordCount() == 0) return {};
  const std::vector<ExportColumn> columns = GridExportColumns(*grid);
  HeldWhile held(table);
  return GridToSpreadsheetXml(columns, table->table());
}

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

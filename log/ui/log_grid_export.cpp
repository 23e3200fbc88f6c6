// The grid's table exported as the grid shows it: on the clipboard as text, or as a workbook.

#include "log/ui/log_grid_export.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMimeData>
#include <string>
#include <string_view>

#include "log/export/csv_export.h"
#include "log/export/xlsx_export.h"
#include "log/table/log_schema.h"
#include "log/table/log_table.h"
#include "log/ui/log_grid.h"
#include "log/ui/log_table_model.h"

namespace ionlog {
namespace {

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

}  // namespace

void ReturnToFirst(LogTable* table) noexcept {
  try {
    table->First();
  } catch (const std::exception&) {
  }
}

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

bool HasRecordsToExport(const LogGrid& grid) {
  const LogTable* table = TableOfGrid(grid);
  return table != nullptr && table->IsOpen() && table->table().RecordCount() > 0;
}

void CopyGridToClipboard(LogGrid* grid) {
  if (!HasRecordsToExport(*grid)) return;
  LogTable* table = TableOfGrid(*grid);
  const std::vector<ExportColumn> columns = GridExportColumns(*grid);
  HiddenWhile hidden(grid);
  // The text goes to the clipboard as the UTF-8 bytes it is built in, without a second copy in
  // another encoding; the clipboard converts it when another program asks for it.
  QByteArray text;
  try {
    WriteCopyGridText(columns, table->table(), [&text](std::string_view piece) {
      text.append(piece.data(), static_cast<qsizetype>(piece.size()));
    });
  } catch (...) {
    ReturnToFirst(table);  // the walk moved the table's current record behind the grid's back
    throw;
  }
  auto* data = new QMimeData;
  data->setData(QStringLiteral("text/plain"), text);
  QGuiApplication::clipboard()->setMimeData(data);
  table->First();
}

namespace {

// Writes the grid's shown columns with `write`, the grid held during the walk; false when there
// is nothing to export.
bool WriteGridFile(LogGrid* grid, const std::string& path,
                   bool (*write)(const std::string&, const std::vector<ExportColumn>&, DbfTable&,
                                 const ProgressCallback&)) {
  if (!HasRecordsToExport(*grid)) return false;
  LogTable* table = TableOfGrid(*grid);
  const std::vector<ExportColumn> columns = GridExportColumns(*grid);
  HeldWhile held(table);
  return write(path, columns, table->table(), {});
}

}  // namespace

bool WriteGridWorkbook(LogGrid* grid, const std::string& path) {
  return WriteGridFile(grid, path, WriteSpreadsheetXmlFile);
}

bool WriteGridXlsx(LogGrid* grid, const std::string& path) {
  return WriteGridFile(grid, path, WriteXlsxWorkbook);
}

bool WriteGridCsv(LogGrid* grid, const std::string& path) {
  return WriteGridFile(grid, path, WriteCsvFile);
}

}  // namespace ionlog

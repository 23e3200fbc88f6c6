// The grid as the exports see it: its columns and whether its table has records to export.

#include "log/ui/log_grid_export.h"

#include <QHeaderView>
#include <string>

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

}  // namespace

// Swallows whatever standard exception First() throws, because a caller unwinding from a failed
// walk already has an error to report and a second one would hide it.
void ReturnToFirst(LogTable* table) noexcept {
  try {
    table->First();
  } catch (const std::exception&) {
  }
}

// Walks the header by visual position and looks up title, field and width by logical index, so a
// moved column takes its own data along: if column 4 is dragged to the front, visual 0 yields
// logical 4 and entry 4 of kGridColumns. Hidden columns stay in the result with shown set to
// false.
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
  // The order of the tests matters: the record count is asked for only once the table is known to
  // be open.
  return table != nullptr && table->IsOpen() && table->table().RecordCount() > 0;
}

}  // namespace ionlog

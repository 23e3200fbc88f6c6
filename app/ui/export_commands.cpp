/*
 * Turns the log table into clipboard text, a workbook or a new table file. Copy and the workbook
 * branch of Save take the column list from the grid first, then OpenReader writes out pending
 * edits and opens a second handle on the same file, and both go to RunWithProgress. The work
 * lambdas hold copies and shared pointers instead of references to the log table. Save and New
 * share one dialog request, so a filter or folder set by one is seen by the other.
 */
#include "app/ui/export_commands.h"

#include <QByteArray>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "dbf/dbf_copy.h"
#include "dbf/dbf_errors.h"
#include "log/export/export_format.h"
#include "log/export/grid_export.h"
#include "log/table/log_schema.h"
#include "log/table/log_table.h"
#include "log/ui/log_grid.h"
#include "log/ui/log_grid_export.h"
#include "platform/file.h"
#include "widgets/dialogs.h"
#include "widgets/long_work.h"

namespace ionlog {
namespace {

// Adds the slash only where it is missing: "data" and "data/" both give "data/DB". An empty folder
// gives the relative "DB", not "/DB".
QString DbFolder(const std::string& data_folder) {
  std::string folder = data_folder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return QString::fromStdString(folder + "DB");
}

const QString kSavingCaption = QStringLiteral("Сохранение...");
const QString kCopyingCaption = QStringLiteral("Копирование...");

}  // namespace

// The pointers are borrowed, not owned, so what they point to has to outlive this object.
ExportCommands::ExportCommands(QWidget* window, LogTable* log_table, LogGrid* grid,
                               Dialogs* dialogs, FileDialogRequest* save_request,
                               std::string data_folder, bool beside_tables)
    : window_(window),
      log_table_(log_table),
      grid_(grid),
      dialogs_(dialogs),
      save_request_(save_request),
      data_folder_(std::move(data_folder)),
      beside_tables_(beside_tables) {}

// absolutePath drops the file name and resolves a relative path against the working folder:
// "/logs/a.dbf" gives "/logs".
QString StartFolderBesideTables(const LogTable& log_table, const std::string& data_folder) {
  if (log_table.IsOpen()) {
    return QFileInfo(QString::fromStdString(log_table.table().path())).absolutePath();
  }
  return QString::fromStdString(data_folder);
}

void ExportCommands::Clear() { log_table_->ClearLogTable(); }

// The order matters: the grid's edit goes into the table's record, Post writes that record, and
// only then is the file opened again. A reader opened earlier could miss the last change. The
// handle is shared because a std::function needs a copyable callable, which a lambda holding a
// unique_ptr is not.
std::shared_ptr<DbfTable> ExportCommands::OpenReader() {
  grid_->CommitOpenEdit();  // a note being typed belongs to what is copied
  DbfTable& table = log_table_->table();
  if (table.IsEditing()) table.Post();
  auto reader = std::make_shared<DbfTable>();
  reader->Open(table.path(), OpenMode::kReadOnly);
  return reader;
}

bool ExportCommands::RunWithProgress(const QString& caption,
                                     std::function<void(const ProgressCallback&)> work) {
  return RunLongWork(window_, caption, dialogs_->long_work_options(), std::move(work));
}

void ExportCommands::Copy() {
  if (!HasRecordsToExport(*grid_)) return;
  // The columns are read from the grid here and captured by value, so the work never has to ask a
  // widget for them.
  const std::vector<ExportColumn> columns = GridExportColumns(*grid_);
  std::shared_ptr<DbfTable> reader = OpenReader();
  // The text is put together as the UTF-8 bytes it is made of, and the clipboard converts it
  // only when another program asks for it; a cancelled Copy leaves the clipboard as it was.
  auto text = std::make_shared<QByteArray>();
  const bool done =
      RunWithProgress(kCopyingCaption, [reader, columns, text](const ProgressCallback& progress) {
        WriteCopyGridText(
            columns, *reader,
            [&text](std::string_view piece) {
              // A string_view need not end in a null byte, so the length is passed along.
              text->append(piece.data(), static_cast<qsizetype>(piece.size()));
            },
            progress);
      });
  if (!done) return;
  auto* data = new QMimeData;
  data->setData(QStringLiteral("text/plain"), *text);
  // The clipboard takes ownership of the QMimeData, so it is not deleted here.
  QGuiApplication::clipboard()->setMimeData(data);
  ReturnToFirst(log_table_);
}

void ExportCommands::Save() {
  save_request_->directory =
      beside_tables_ ? StartFolderBesideTables(*log_table_, data_folder_) : DbFolder(data_folder_);
  if (!HasRecordsToExport(*grid_)) return;
  // The workbook is written after the dialog, straight into its file; the table shows its first
  // record from here on, as once the walk is done.
  ReturnToFirst(log_table_);
  std::optional<SaveChoice> choice = dialogs_->GetSaveFileName(window_, *save_request_);
  if (!choice) return;
  // A negative index means no known filter came back; the earlier choice then stays preselected.
  if (choice->filter_index >= 0) save_request_->filter_index = choice->filter_index;
  const ExportFormat& format = ExportFormatOfFilter(choice->filter_index);
  const std::string path = ForceExtension(choice->path.toStdString(), format.extension);
  // A format without a write function stands for the table copy, which also switches the log table
  // to the new file.
  if (format.write == nullptr) {
    SaveLogTableAs(QString::fromStdString(path));
    return;
  }
  // Replacing the open table's file would leave the table writing into a file no name reaches.
  if (log_table_->IsOpen() && IsSameFile(path, log_table_->table().path())) {
    ThrowUnableToOpen(path);
  }
  const std::vector<ExportColumn> columns = GridExportColumns(*grid_);
  std::shared_ptr<DbfTable> reader = OpenReader();
  // The result is not needed: completed or cancelled, the log table stays on its own file and no
  // step follows.
  RunWithProgress(kSavingCaption,
                  [reader, columns, path, write = format.write](const ProgressCallback& progress) {
                    write(path, columns, *reader, progress);
                  });
}

void ExportCommands::SaveLogTableAs(const QString& path) {
  const std::string target = path.toStdString();
  std::shared_ptr<DbfTable> reader = OpenReader();
  if (!RunWithProgress(kSavingCaption, [reader, target](const ProgressCallback& progress) {
        CopyTableFile(*reader, target, progress);
      })) {
    return;
  }
  // Reached only after a complete copy, so a cancelled one leaves the original table open. The
  // copy is noted while the source is still the open table; after the close and the open,
  // log_table_ stands for the target.
  log_table_->NoteCopiedTo(target);
  log_table_->CloseLogTable();
  log_table_->OpenLogTable(target);
}

}  // namespace ionlog

#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "platform/progress.h"

class QWidget;

namespace ionlog {

class DbfTable;
class Dialogs;
class LogGrid;
class LogTable;
struct FileDialogRequest;

// Clear, Copy and Save of the main window: the whole log table emptied, put on the clipboard as
// text, written as a workbook or copied into a new table file. Copy and Save walk the table on a
// thread of their own over a read-only handle of the table's file, behind a progress dialog
// with Cancel (RunLongWork), so the window stays responsive; the log table itself is not touched
// until the walk has ended. A cancelled Copy leaves the clipboard as it was, a cancelled Save
// leaves no file and an older file of that name as it was.
class ExportCommands {
 public:
  // `save_request` is the save dialog's settings, shared with New: the filter chosen last is
  // preselected next time.
  // `beside_tables`: Save's dialog starts in the open table's folder (StartFolderBesideTables);
  // otherwise in "DB" beside the executable (`data_folder`, a copy in a folder of its own).
  ExportCommands(QWidget* window, LogTable* log_table, LogGrid* grid, Dialogs* dialogs,
                 FileDialogRequest* save_request, std::string data_folder,
                 bool beside_tables = false);

  // Marks every record of the open table deleted, with one redraw for the whole walk.
  void Clear();
  // Puts the grid's table on the clipboard as text; afterwards the first record is current.
  void Copy();
  // Asks for a file and writes the table there as a workbook or as a new table, which then
  // becomes the log table; nothing is asked when there is nothing to export.
  void Save();
  // Copies the active records into a new table at `path` and makes the copy the log table.
  void SaveLogTableAs(const QString& path);

 private:
  // A read-only handle of the log table's file for a walk on another thread, with the grid's
  // open edit and any unposted record written first.
  std::shared_ptr<DbfTable> OpenReader();
  // RunLongWork with the window and the dialogs' options; true when the work completed.
  bool RunWithProgress(const QString& caption, std::function<void(const ProgressCallback&)> work);

  QWidget* window_;
  LogTable* log_table_;
  LogGrid* grid_;
  Dialogs* dialogs_;
  FileDialogRequest* save_request_;
  std::string data_folder_;
  bool beside_tables_;
};

// Where a save dialog of a copy that keeps its files in the user's folders starts: the open
// table's folder, else `data_folder` (Documents/IonLog), never the working folder that holds
// INI.ini (an installed copy's is hidden application data).
QString StartFolderBesideTables(const LogTable& log_table, const std::string& data_folder);

}  // namespace ionlog

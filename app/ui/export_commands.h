#pragma once

#include <QString>
#include <string>

class QWidget;

namespace ionlog {

class Dialogs;
class LogGrid;
class LogTable;
struct FileDialogRequest;

// Clear, Copy and Save of the main window: the whole log table emptied, put on the clipboard as
// text, written as a workbook or copied into a new table file.
class ExportCommands {
 public:
  // `save_request` is the save dialog's settings, shared with New: the filter chosen last is
  // preselected next time.
  ExportCommands(QWidget* window, LogTable* log_table, LogGrid* grid, Dialogs* dialogs,
                 FileDialogRequest* save_request, std::string data_folder);

  // Marks every record of the open table deleted, with one redraw for the whole walk.
  void Clear();
  // Puts the grid's table on the clipboard as text.
  void Copy();
  // Asks for a file and writes the table there as a workbook or as a new table, which then
  // becomes the log table; nothing is asked when there is nothing to export.
  void Save();
  // Copies the active records into a new table at `path` and makes the copy the log table.
  void SaveLogTableAs(const QString& path);

 private:
  QWidget* window_;
  LogTable* log_table_;
  LogGrid* grid_;
  Dialogs* dialogs_;
  FileDialogRequest* save_request_;
  std::string data_folder_;
};

}  // namespace ionlog

#pragma once

#include <QString>
#include <QTableView>
#include <cstdint>
#include <functional>

class QAction;
class QStyledItemDelegate;

namespace ionlog {

class LogTableModel;

// The data grid over the log table: the thirteen columns with their titles and widths (a numeric
// column wide enough for its widest value in the grid's font), the
// table's current record as the selected row, editing of every cell, and deletion of the current
// record (Ctrl+Delete or the context menu). It never inserts records.
class LogGrid : public QTableView {
  Q_OBJECT

 public:
  explicit LogGrid(LogTableModel* model, QWidget* parent = nullptr);

  // The extended view: every column shown, for the rest of the run.
  void ShowAllColumns();
  // Deletes the current record; what fails is reported through the error handler.
  void DeleteCurrentRecord();
  // Stores what an open editor holds and closes it, as Enter does; nothing when no cell is
  // being edited. Called before the table closes, so that a note being typed is not lost.
  void CommitOpenEdit();
  void SetErrorHandler(std::function<void(const QString&)> handler);
  // Makes record `recno` the table's current record and the grid's current row, scrolled into
  // view (a point clicked on the chart); a selection of several rows stays as it is.
  void ShowRecord(int64_t recno);
  QAction* delete_action() const { return delete_action_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void PaintGridLines(const QRegion& region);
  void FollowTableCurrent(int row);
  // Moves the current row without touching a selection of several rows, which only the
  // operator's hand changes; one selected row moves with it.
  void MoveCurrentRow(int row);
  void ApplyColumns();
  // The design width of a column, or more for a numeric column whose widest value would not fit.
  int ColumnWidth(int column) const;
  void ReportErrors(const std::function<void()>& fn);

  LogTableModel* model_;
  QAction* delete_action_;
  QStyledItemDelegate* delegate_ = nullptr;
  bool following_table_ = false;
  bool all_columns_shown_ = false;  // the extended view, once on, stays on
  std::function<void(const QString&)> error_handler_;
};

}  // namespace ionlog

#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <functional>
#include <list>
#include <unordered_map>
#include <vector>

#include "log/table/log_table.h"

namespace ionlog {

// The grid's model of the open log table: the thirteen grid columns over the list of active
// record numbers. Rows are read from the table on demand and kept in a small LRU cache; the
// table itself is never copied into memory. While the table's controls are disabled the model
// receives no notices and keeps showing what it had.
class LogTableModel : public QAbstractTableModel, public LogTableObserver {
  Q_OBJECT

 public:
  static constexpr size_t kCacheRows = 256;
  // True for a cell whose field has a journaled edit (the grid marks it); its tooltip says what
  // the cell held before, who changed it and when.
  static constexpr int kEditedRole = Qt::UserRole + 1;
  // True for a cell that the check of the table against its journal found changed outside the
  // program (the grid marks it apart); its tooltip says what the journal says and what the table
  // holds, before the edits.
  static constexpr int kTamperedRole = Qt::UserRole + 2;

  explicit LogTableModel(LogTable* table, QObject* parent = nullptr);
  ~LogTableModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Writes the cell to the file at once. A refused value (a non-number in a numeric column) is
  // reported through the error handler and leaves the cell as it was.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  // Marks the record of `row` deleted; throws the table layer's errors.
  void DeleteRow(int row);

  // Bytes of UTF-8 that the text field of `column` holds (its width in the table); 0 for a
  // numeric column or one whose field the table lacks.
  int TextByteLimit(int column) const;

  int64_t RecNoOfRow(int row) const;
  int RowOfRecNo(int64_t recno) const;  // -1 when not shown
  LogTable* log_table() const { return table_; }
  void SetErrorHandler(std::function<void(const QString&)> handler);

  // LogTableObserver
  void LogTableReset() override;
  void LogRecordAppended(int64_t recno) override;
  void LogRecordChanged(int64_t recno) override;
  void LogRecordDeleted(int64_t recno) override;
  void LogCurrentChanged(int64_t recno) override;
  void LogAuditFindingsChanged() override;

 signals:
  // The table's current record moved to `row` (-1: none).
  void currentRowChanged(int row);
  // The findings of the check against the journal changed: the marks and tooltips of any cell
  // may have changed, its text has not (no dataChanged, which would reset an open editor).
  void auditMarksChanged();

 private:
  using Row = std::vector<QString>;  // one text per grid column

  const Row& CachedRow(int64_t recno) const;
  void Forget(int64_t recno);
  void MapColumns();
  bool IsNumericColumn(int column) const;
  // The journaled edits of the cell, oldest first; none when the table is not journaled.
  std::vector<const AuditEntry*> EditsOfCell(const QModelIndex& index) const;
  // The findings of the check against the journal about the cell or its whole record.
  std::vector<const AuditFinding*> FindingsOfCell(const QModelIndex& index) const;
  QVariant ToolTip(const QModelIndex& index) const;

  LogTable* table_;
  std::vector<int64_t> rows_;
  std::vector<int> field_of_column_;  // index into the table's fields, -1 when missing
  std::vector<bool> numeric_column_;
  std::vector<int> text_limit_of_column_;
  mutable std::list<std::pair<int64_t, Row>> cache_;  // most recently used first
  mutable std::unordered_map<int64_t, std::list<std::pair<int64_t, Row>>::iterator> cache_index_;
  std::function<void(const QString&)> error_handler_;
};

}  // namespace ionlog

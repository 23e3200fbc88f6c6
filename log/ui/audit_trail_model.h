#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <optional>
#include <vector>

#include "log/audit/audit_trail.h"
#include "log/audit/audit_verify.h"

namespace ionlog {

// The list of a table's audit trail, one row per journal line, over the journal as read
// (AuditTrail): a line's entry is parsed when its row is shown, so a journal of millions of
// readings fills no memory with texts. The findings of the check of the table against its journal
// come first, one row each: what the journal says under "Было", what the table holds under
// "Стало". Fields are named by their column titles. Read-only.
class AuditTrailModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kTime, kUser, kComputer, kKind, kRecord, kField, kOld, kNew, kDetails, kColumns };

  explicit AuditTrailModel(AuditTrail trail, std::vector<AuditFinding> findings = {},
                           QObject* parent = nullptr);

  // Which lines are rows: with `readings` also the entries of single readings (append, existing,
  // recovered); with `record` > 0 only the lines and findings about that record
  // (AuditTrail::Touches).
  void SetFilter(bool readings, int64_t record);
  // Whether `row` is a finding's.
  bool IsFindingRow(int row) const { return row < static_cast<int>(shown_findings_.size()); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  QString CellText(size_t line, int column) const;
  static QString FindingText(const AuditFinding& finding, int column);

  AuditTrail trail_;
  std::vector<AuditFinding> findings_;
  std::vector<size_t> shown_findings_;  // rows before the lines'
  std::vector<size_t> shown_;
  // The entry parsed last: a row's cells are asked for one after another.
  mutable size_t parsed_line_ = SIZE_MAX;
  mutable std::optional<AuditEntry> parsed_;
  mutable std::string parsed_reason_;
};

}  // namespace ionlog

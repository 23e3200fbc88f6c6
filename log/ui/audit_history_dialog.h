#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <optional>

#include "log/audit/audit_trail.h"
#include "log/audit/audit_verify.h"

class QCheckBox;
class QLabel;
class QTableView;

namespace ionlog {

class AuditTrailModel;

// "История изменений": the open table's audit trail, read-only. It lists first what the check of
// the table against its journal found changed outside the program, then the changes and the
// program's own entries (start, stop, copies); "Показывать добавленные показания" adds one row
// per appended reading, "Только текущая запись" keeps only the rows about the grid's current
// record. Without a trail it says why and lists nothing.
class AuditHistoryDialog : public QDialog {
  Q_OBJECT

 public:
  // `trail`: the journal as read, nothing when the table has none; `absent_text` then says so.
  // `findings`: those of the check of the table against the journal; `checking`: the check has
  // not ended yet (a note says so). `current_record`: the grid's current record (0: none, and the
  // filter is off).
  AuditHistoryDialog(std::optional<AuditTrail> trail, std::vector<AuditFinding> findings,
                     bool checking, const QString& absent_text, int64_t current_record,
                     QWidget* parent = nullptr);

  QTableView* view() const { return view_; }
  QCheckBox* current_only() const { return current_only_; }
  QCheckBox* readings() const { return readings_; }
  QLabel* note() const { return note_; }
  // Null without a trail.
  AuditTrailModel* model() const { return model_; }

 private:
  void ApplyFilter();

  int64_t current_record_;
  AuditTrailModel* model_ = nullptr;
  QTableView* view_;
  QCheckBox* current_only_;
  QCheckBox* readings_;
  QLabel* note_;
};

}  // namespace ionlog

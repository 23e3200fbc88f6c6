/*
 * Builds the whole window in the constructor: two check boxes, a note, a table and a close button,
 * with the trail and the findings moved into a model that the dialog parents. Toggling either box
 * runs ApplyFilter, which reads both boxes and has the model rebuild its rows. Without a trail
 * there is no model, the boxes and the table are disabled, and the note shows the caller's text
 * instead.
 */
#include "log/ui/audit_history_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "log/ui/audit_trail_model.h"

namespace ionlog {

AuditHistoryDialog::AuditHistoryDialog(std::optional<AuditTrail> trail,
                                       std::vector<AuditFinding> findings, bool checking,
                                       const QString& absent_text, int64_t current_record,
                                       QWidget* parent)
    : QDialog(parent), current_record_(current_record) {
  setObjectName(QStringLiteral("AuditHistoryDialog"));
  setWindowTitle(QStringLiteral("История изменений"));
  auto* layout = new QVBoxLayout(this);

  auto* filters = new QHBoxLayout;
  current_only_ = new QCheckBox(QStringLiteral("Только текущая запись"), this);
  current_only_->setObjectName(QStringLiteral("CurrentOnlyCheckBox"));
  readings_ = new QCheckBox(QStringLiteral("Показывать добавленные показания"), this);
  readings_->setObjectName(QStringLiteral("ReadingsCheckBox"));
  filters->addWidget(current_only_);
  filters->addWidget(readings_);
  filters->addStretch();
  layout->addLayout(filters);

  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("AuditNote"));
  layout->addWidget(note_);

  view_ = new QTableView(this);
  view_->setObjectName(QStringLiteral("AuditView"));
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->verticalHeader()->hide();
  // Rows of one height: the view need not measure a million rows.
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(view_, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // Russian like the program's other buttons (the program loads no Qt translations).
  buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
  // The Close button has the reject role, so the box reports it through rejected; no accepted
  // signal needs handling.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  if (trail) {
    model_ = new AuditTrailModel(std::move(*trail), std::move(findings), this);
    view_->setModel(model_);
    // Widths can be set only after setModel: until then the header has no sections to resize.
    for (int column : {AuditTrailModel::kTime, AuditTrailModel::kKind}) {
      view_->setColumnWidth(column, 150);
    }
    // Connected only where a model exists, since ApplyFilter dereferences it.
    connect(current_only_, &QCheckBox::toggled, this, &AuditHistoryDialog::ApplyFilter);
    connect(readings_, &QCheckBox::toggled, this, &AuditHistoryDialog::ApplyFilter);
    if (checking) {
      note_->setText(
          QStringLiteral("Проверка таблицы по журналу ещё идёт: её находок здесь пока нет."));
    } else {
      note_->hide();
    }
  } else {
    note_->setText(absent_text);
    view_->setEnabled(false);
  }
  // With no current record the filter value would be 0, which the model takes as "all records", so
  // the box would change nothing.
  current_only_->setEnabled(model_ != nullptr && current_record_ > 0);
  readings_->setEnabled(model_ != nullptr);
  resize(900, 480);
}

// Both boxes are read on each toggle, so the filters combine: with record 57 current and both
// boxes checked, the model gets (true, 57); unchecking the record box gives (true, 0).
void AuditHistoryDialog::ApplyFilter() {
  model_->SetFilter(readings_->isChecked(), current_only_->isChecked() ? current_record_ : 0);
}

}  // namespace ionlog

// The main window's handlers and their wiring: each control's signal reaches a handler of the
// window, which hands the work to the collaborator of its topic.

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QMenu>
#include <QMetaObject>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTimer>

#include "app/audit_settings.h"
#include "app/program_names.h"
#include "app/ui/about_dialog.h"
#include "app/ui/acquisition_control.h"
#include "app/ui/audit_check.h"
#include "app/ui/export_commands.h"
#include "app/ui/main_form.h"
#include "app/ui/mirror_panel.h"
#include "app/ui/port_controls.h"
#include "app/ui/window_settings.h"
#include "device/protocol/frame.h"
#include "device/ui/mode_form.h"
#include "log/audit/audit_trail.h"
#include "log/ui/audit_history_dialog.h"
#include "widgets/close_up_combo_box.h"
#include "widgets/guarded.h"

namespace ionlog {

// Every connection passes through Guarded, so an exception thrown by a handler is shown through
// dialogs_ instead of escaping into Qt's event loop. With the window as context object, Qt drops
// the connections when the window is destroyed.
void TMainForm::ConnectAcquisitionControls() {
  connect(start_button_, &QPushButton::clicked, this,
          Guarded(this, dialogs_, [this] { StartButtonClick(); }));
  connect(stop_button_, &QPushButton::clicked, this,
          Guarded(this, dialogs_, [this] { StopButtonClick(); }));
  connect(timer_, &QTimer::timeout, this, Guarded(this, dialogs_, [this] { Timer1Timer(); }));
  // textChanged also fires for text still being typed, so the handler must cope with a
  // half-entered number.
  connect(interval_spin_edit_, &QSpinBox::textChanged, this,
          Guarded(this, dialogs_, [this] { IntervalSpinEditChange(); }));
  connect(dev_mode_button_, &QPushButton::clicked, this,
          Guarded(this, dialogs_, [this] { DevModeButtonClick(); }));
  connect(m_mode_, &QAction::triggered, this,
          Guarded(this, dialogs_, [this] { DevModeButtonClick(); }));
}

void TMainForm::ConnectPortControls() {
  connect(ports_->refresh_entry(), &QAction::triggered, this,
          Guarded(this, dialogs_, [this] { MIRefreshPClick(); }));
  // Both signals are needed: closing the list on the item already selected changes no index, and
  // arrow keys change the index without opening the list.
  connect(port_combo_box_, &CloseUpComboBox::closedUp, this,
          Guarded(this, dialogs_, [this] { PortComboBoxCloseUp(); }));
  connect(port_combo_box_, &QComboBox::currentIndexChanged, this,
          Guarded(this, dialogs_, [this] { PortComboBoxChange(); }));
  // The entries are read once, here, so the menu must already be filled: an entry added later
  // would have no handler. triggered does not say which action fired, so each lambda captures its
  // own entry.
  for (QAction* entry : m_baud_rate_->actions()) {
    connect(entry, &QAction::triggered, this,
            Guarded(this, dialogs_, [this, entry] { MIBaudClick(entry); }));
  }
  connect(baud_rate_combo_box_, &CloseUpComboBox::closedUp, this,
          Guarded(this, dialogs_, [this] { BaudRateComboBoxCloseUp(); }));
}

void TMainForm::ConnectExportControls() {
  connect(clear_grid_button_, &QPushButton::clicked, this,
          Guarded(this, dialogs_, [this] { ClearGridClick(); }));
  connect(copy_grid_button_, &QPushButton::clicked, this,
          Guarded(this, dialogs_, [this] { CopyGridClick(); }));
  connect(save_grid_button_, &QPushButton::clicked, this,
          Guarded(this, dialogs_, [this] { SaveGridClick(); }));
  connect(menu_item1_, &QAction::triggered, this,
          Guarded(this, dialogs_, [this] { ASaveAsExecute(); }));
}

// Call it once for each dialog: a second call with the same one would add the connections again,
// and each closing of a list would then start its command twice. Null withdraws the dialog; the
// old connections need no undoing here, since Qt removes them when the dialog is destroyed.
void TMainForm::SetModeForm(TModeForm* mode_form) {
  acquisition_->SetModeForm(mode_form);
  if (mode_form == nullptr) return;
  connect(mode_form, &TModeForm::modeClosedUp, this,
          Guarded(mode_form, dialogs_, [this] { ModeComboBoxCloseUp(); }));
  connect(mode_form, &TModeForm::unitClosedUp, this,
          Guarded(mode_form, dialogs_, [this] { UnitComboBoxCloseUp(); }));
  connect(mode_form, &TModeForm::chanClosedUp, this,
          Guarded(mode_form, dialogs_, [this] { ChanComboBoxCloseUp(); }));
}

// Acquisition.
void TMainForm::StartButtonClick() { acquisition_->Start(); }
void TMainForm::StopButtonClick() { acquisition_->Stop(); }
void TMainForm::Timer1Timer() { acquisition_->Tick(); }
void TMainForm::IntervalSpinEditChange() { acquisition_->ApplyInterval(); }
void TMainForm::DevModeButtonClick() { acquisition_->StartModeCommand(kCommandReadConfiguration); }
void TMainForm::ModeComboBoxCloseUp() { acquisition_->StartModeCommand(kCommandSelectMode); }
void TMainForm::UnitComboBoxCloseUp() { acquisition_->StartModeCommand(kCommandSelectUnit); }
void TMainForm::ChanComboBoxCloseUp() { acquisition_->StartModeCommand(kCommandSelectChannel); }

// Ports and baud rate.
void TMainForm::FillPortList() { ports_->FillPortList(); }
void TMainForm::MIRefreshPClick() { ports_->Refresh(); }
void TMainForm::PortMenuItemClick(QAction* sender) { ports_->SelectPortOfEntry(sender); }
void TMainForm::PortComboBoxCloseUp() { ports_->MarkSelectedPort(); }
// A change of the selection without the list being opened (arrow keys, mouse wheel) moves the
// mark too, so that the menu never shows another port than the one in use.
void TMainForm::PortComboBoxChange() { ports_->MarkSelectedPort(); }
void TMainForm::MIBaudClick(QAction* sender) { ports_->SelectRateOfEntry(sender); }
void TMainForm::BaudRateComboBoxCloseUp() { ports_->MarkSelectedRate(); }

// Settings.
void TMainForm::IniPropStorage1RestoreProperties() { settings_->RestoreProperties(); }
void TMainForm::IniPropStorage1SavingProperties() { settings_->SaveProperties(); }

// Runs at every showing, not just the first. audit_read_ limits the audit part to one pass, while
// the two calls at the end are made each time.
void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!audit_read_) {
    // Before the table opened last is opened again: it is journaled from its first write on.
    audit_read_ = true;
    // Stays false when the file cannot be loaded, so the table still receives audit settings, with
    // the journal switched off.
    bool enabled = false;
    try {
      enabled = ReadAuditEnabled(IniFile::Load(std::string(kSettingsFileName)));
    } catch (const std::exception&) {
      // an unreadable settings file is reported by the settings' own restore
    }
    log_table_->SetAuditSettings(
        {enabled, CurrentAuditIdentity("ionlog " + std::string(ProgramVersion())), nullptr});
  }
  settings_->RestoreAtFirstShow();
  // Harmless when repeated: once the mirror runs, Start returns at once. If it was not configured
  // or failed to start, the next showing reads the file again and makes another attempt.
  mirror_->StartFromSettingsFile(std::string(kSettingsFileName));
}

// Reached through QMainWindow::event, which event() calls only after the workers have ended, so no
// worker is active while the settings are saved.
void TMainForm::closeEvent(QCloseEvent* event) {
  settings_->SaveAtClose();
  QMainWindow::closeEvent(event);
}

// Clear, Copy, Save.
void TMainForm::ClearGridClick() { export_->Clear(); }
void TMainForm::CopyGridClick() { export_->Copy(); }
void TMainForm::SaveGridClick() { export_->Save(); }
// Goes through the button, so the menu entry does nothing while the button is disabled, and errors
// are handled by the button's own guarded connection.
void TMainForm::ASaveAsExecute() { save_grid_button_->click(); }

// The trail stays empty in two cases, each with its own text: no table is open, or the open table
// has no journal file.
void TMainForm::MIHistoryClick() {
  std::optional<AuditTrail> trail;
  QString absent = QStringLiteral("Журнал изменений этой таблицы не ведётся.");
  if (!log_table_->IsOpen()) {
    absent = QStringLiteral("Таблица не открыта.");
  } else if (const std::string journal = log_table_->AuditJournalFile(); !journal.empty()) {
    trail = AuditTrail::Read(journal);
  }
  // The findings of the check against the journal come first.
  auto* dialog =
      new AuditHistoryDialog(std::move(trail), log_table_->audit_findings().all(),
                             audit_check_->checking(), absent, log_table_->RecNo(), this);
  // open() returns at once, so the dialog outlives this method and has to delete itself on
  // closing; the window as parent deletes it if the window goes first.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

void TMainForm::MIAboutClick() {
  AboutFacts facts;
  facts.kind = options_.kind;
  // qVersion() gives the Qt version loaded at run time, which may differ from the one compiled
  // against.
  facts.qt_version = qVersion();
#ifdef IONLOG_HAVE_CHART
  facts.with_chart = true;
#endif
#ifdef IONLOG_HAVE_MIRROR
  facts.with_mirror = true;
#endif
  facts.tables_folder =
      QDir::toNativeSeparators(QString::fromStdString(options_.data_folder)).toStdString();
  // A relative settings name is resolved against the working directory of this moment. The name is
  // passed with its length, so it need not end in a null character.
  facts.settings_file =
      QDir::toNativeSeparators(QDir::current().absoluteFilePath(QString::fromUtf8(
                                   kSettingsFileName.data(), kSettingsFileName.size())))
          .toStdString();
  auto* dialog = new AboutDialog(facts, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

// Catches the close before closeEvent can run: workers end first, then closeEvent saves the
// settings, and the table is closed last.
bool TMainForm::event(QEvent* event) {
  if (event->type() != QEvent::Close) return QMainWindow::event(event);
  if (!acquisition_->EndWorkersForClose()) {
    // Closed from inside a worker's synchronized call (the mode dialog is open): close again
    // from the loop once that call has returned.
    event->ignore();
    // Queued, because calling close() directly would meet the same running call again. If the call
    // is still running when the new close arrives, that close is ignored too and another is
    // queued. closeEvent is not reached on such a round, so nothing is saved yet.
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
    return true;
  }
  const bool handled = QMainWindow::event(event);  // closeEvent saves the settings
  // A refused close leaves the table open along with the window. The guarded call is run on the
  // spot, so a failure to close the table is shown and does not leave event() as an exception.
  if (event->isAccepted()) Guarded(this, dialogs_, [this] { CloseLogTable(); })();
  return handled;
}

}  // namespace ionlog

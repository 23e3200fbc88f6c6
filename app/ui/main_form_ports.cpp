// The port list and the baud-rate controls of the main window: the Ports menu and PortComboBox
// follow each other, and so do the hidden Baud rate menu and BaudRateComboBox.

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QVariant>
#include <optional>
#include <string>
#include <vector>

#include "app/port_list.h"
#include "app/ui/main_form.h"
#include "widgets/close_up_combo_box.h"
#include "widgets/guarded.h"

namespace ionlog {
namespace {

// Entries before the port entries in the Ports menu: MIRefreshP and the separator N3.
constexpr int kFixedPortsMenuEntries = 2;

QString FromStd(const std::string& text) { return QString::fromStdString(text); }

// The caption an entry was given. Port entries carry their name as data as well, since a desktop
// theme may add access-key markers to the shown text.
std::string Caption(const QAction* entry) {
  if (entry->data().isValid()) return entry->data().toString().toStdString();
  return entry->text().remove(QLatin1Char('&')).toStdString();
}

// Marks the first entry whose caption equals `text` exactly; an empty text or no such entry
// leaves the marks as they are.
void MarkEntryOf(const QList<QAction*>& entries, const QString& text) {
  std::vector<std::string> captions;
  for (const QAction* entry : entries) captions.push_back(Caption(entry));
  if (std::optional<std::size_t> found = FindExactItem(captions, text.toStdString())) {
    entries[static_cast<qsizetype>(*found)]->setChecked(true);
  }
}

// Selects the item that equals `text` exactly; a pick-only list cannot take any other text.
void SelectText(QComboBox* combo, const QString& text) {
  const int index = combo->findText(text);
  if (index >= 0) combo->setCurrentIndex(index);
}

}  // namespace

void TMainForm::ConnectPortControls() {
  port_group_ = new QActionGroup(m_ports_);
  port_group_->setObjectName(QStringLiteral("PortGroup97"));
  port_group_->setExclusive(true);

  QAction* refresh = m_ports_->actions().at(0);  // MIRefreshP
  connect(refresh, &QAction::triggered, this,
          Guarded(this, dialogs_, [this] { MIRefreshPClick(); }));
  connect(port_combo_box_, &CloseUpComboBox::closedUp, this,
          Guarded(this, dialogs_, [this] { PortComboBoxCloseUp(); }));
  connect(port_combo_box_, &QComboBox::currentIndexChanged, this,
          Guarded(this, dialogs_, [this] { PortComboBoxChange(); }));

  for (QAction* entry : m_baud_rate_->actions()) {
    connect(entry, &QAction::triggered, this,
            Guarded(this, dialogs_, [this, entry] { MIBaudClick(entry); }));
  }
  connect(baud_rate_combo_box_, &CloseUpComboBox::closedUp, this,
          Guarded(this, dialogs_, [this] { BaudRateComboBoxCloseUp(); }));
}

void TMainForm::FillPortList() {
  const std::vector<std::string> ports = OrderPortNames(options_.list_serial_ports());

  const QList<QAction*> entries = m_ports_->actions();
  for (qsizetype i = kFixedPortsMenuEntries; i < entries.size(); ++i) {
    m_ports_->removeAction(entries[i]);
    delete entries[i];
  }

  port_combo_box_->clear();
  for (const std::string& port : ports) port_combo_box_->addItem(FromStd(port));
  // Adding to an empty list selects its first item; the list starts with nothing selected.
  port_combo_box_->setCurrentIndex(-1);

  for (const std::string& port : ports) {
    QAction* entry = m_ports_->addAction(FromStd(port));
    entry->setData(FromStd(port));
    entry->setCheckable(true);
    entry->setActionGroup(port_group_);
    connect(entry, &QAction::triggered, this,
            Guarded(this, dialogs_, [this, entry] { PortMenuItemClick(entry); }));
  }
}

void TMainForm::MIRefreshPClick() {
  FillPortList();
  if (port_combo_box_->count() > 0) port_combo_box_->setCurrentIndex(0);
  PortComboBoxCloseUp();
}

void TMainForm::PortMenuItemClick(QAction* sender) {
  sender->setChecked(true);
  SelectText(port_combo_box_, FromStd(Caption(sender)));
}

void TMainForm::PortComboBoxCloseUp() {
  MarkEntryOf(port_group_->actions(), port_combo_box_->currentText());
}

// A change of the selection without the list being opened (arrow keys, mouse wheel) moves the
// mark too, so that the menu never shows another port than the one in use.
void TMainForm::PortComboBoxChange() { PortComboBoxCloseUp(); }

void TMainForm::MIBaudClick(QAction* sender) {
  sender->setChecked(true);
  SelectText(baud_rate_combo_box_, FromStd(Caption(sender)));
}

void TMainForm::BaudRateComboBoxCloseUp() {
  MarkEntryOf(m_baud_rate_->actions(), baud_rate_combo_box_->currentText());
}

}  // namespace ionlog

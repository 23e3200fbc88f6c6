#include "app/ui/port_controls.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QMenu>
#include <QVariant>
#include <optional>
#include <utility>

#include "app/port_list.h"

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

PortControls::PortControls(Widgets widgets,
                           std::function<std::vector<std::string>()> list_serial_ports,
                           std::function<void(QAction*)> connect_port_entry)
    : widgets_(widgets),
      list_serial_ports_(std::move(list_serial_ports)),
      connect_port_entry_(std::move(connect_port_entry)),
      port_group_(new QActionGroup(widgets.ports_menu)) {
  port_group_->setObjectName(QStringLiteral("PortGroup97"));
  port_group_->setExclusive(true);
}

QAction* PortControls::refresh_entry() const { return widgets_.ports_menu->actions().at(0); }

void PortControls::FillPortList() {
  const std::vector<std::string> ports = OrderPortNames(list_serial_ports_());

  QMenu* menu = widgets_.ports_menu;
  const QList<QAction*> entries = menu->actions();
  for (qsizetype i = kFixedPortsMenuEntries; i < entries.size(); ++i) {
    menu->removeAction(entries[i]);
    delete entries[i];
  }

  QComboBox* combo = widgets_.port_combo_box;
  combo->clear();
  for (const std::string& port : ports) combo->addItem(FromStd(port));
  // Adding to an empty list selects its first item; the list starts with nothing selected.
  combo->setCurrentIndex(-1);

  for (const std::string& port : ports) {
    QAction* entry = menu->addAction(FromStd(port));
    entry->setData(FromStd(port));
    entry->setCheckable(true);
    entry->setActionGroup(port_group_);
    connect_port_entry_(entry);
  }
}

void PortControls::Refresh() {
  FillPortList();
  if (widgets_.port_combo_box->count() > 0) widgets_.port_combo_box->setCurrentIndex(0);
  MarkSelectedPort();
}

void PortControls::SelectPortOfEntry(QAction* entry) {
  entry->setChecked(true);
  SelectText(widgets_.port_combo_box, FromStd(Caption(entry)));
}

void PortControls::MarkSelectedPort() {
  MarkEntryOf(port_group_->actions(), widgets_.port_combo_box->currentText());
}

void PortControls::SelectRateOfEntry(QAction* entry) {
  entry->setChecked(true);
  SelectText(widgets_.baud_rate_combo_box, FromStd(Caption(entry)));
}

void PortControls::MarkSelectedRate() {
  MarkEntryOf(widgets_.baud_rate_menu->actions(), widgets_.baud_rate_combo_box->currentText());
}

}  // namespace ionlog

// The main window and its settings store: restore at the first showing, save at every closing.

#include <QCloseEvent>
#include <QShowEvent>
#include <exception>
#include <optional>
#include <string>

#include "app/port_list.h"
#include "app/settings_store.h"
#include "app/ui/main_form.h"
#include "widgets/close_up_combo_box.h"
#include "widgets/guarded.h"

namespace ionlog {

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (settings_restore_attempted_) return;
  settings_restore_attempted_ = true;
  try {
    const RestoredGeometry geometry = ini_prop_storage1_.Restore();
    if (geometry.height || geometry.width) {
      resize(geometry.width.value_or(width()), geometry.height.value_or(height()));
    }
    if (geometry.left || geometry.top)
      move(geometry.left.value_or(x()), geometry.top.value_or(y()));
  } catch (const std::exception& error) {
    // The file is there but unreadable: it keeps its settings, as the store then never saves.
    ShowError(QString::fromUtf8(error.what()));
  }
  // The port list is needed whether or not the file could be read.
  Guarded(this, dialogs_, [this] { IniPropStorage1RestoreProperties(); })();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (ini_prop_storage1_.restored()) {
    // A failed write is shown, and the window closes all the same.
    Guarded(this, dialogs_, [this] {
      IniPropStorage1SavingProperties();
      ini_prop_storage1_.Save(WindowGeometry{height(), width(), x(), y()});
    })();
  }
  QMainWindow::closeEvent(event);
}

void TMainForm::IniPropStorage1RestoreProperties() {
  FillPortList();
  std::vector<std::string> ports;
  for (int i = 0; i < port_combo_box_->count(); ++i) {
    ports.push_back(port_combo_box_->itemText(i).toStdString());
  }
  if (std::optional<std::size_t> selected =
          SelectPort(ports, ini_prop_storage1_.StoredValue(kComPortValue))) {
    port_combo_box_->setCurrentIndex(static_cast<int>(*selected));
  }
  PortComboBoxCloseUp();

  // The line runs at one rate whatever was stored; the stored BaudRate is overwritten at the
  // next save.
  const int line_rate = baud_rate_combo_box_->findText(
      QString::fromLatin1(kLineBaudRate.data(), static_cast<qsizetype>(kLineBaudRate.size())));
  baud_rate_combo_box_->setCurrentIndex(line_rate);
  BaudRateComboBoxCloseUp();
}

void TMainForm::IniPropStorage1SavingProperties() {
  ini_prop_storage1_.SetStoredValue(kComPortValue, port_combo_box_->currentText().toStdString());
  ini_prop_storage1_.SetStoredValue(kBaudRateValue,
                                    baud_rate_combo_box_->currentText().toStdString());
}

}  // namespace ionlog

#include "app/ui/window_settings.h"

#include <QComboBox>
#include <QRect>
#include <QWidget>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/error_text.h"
#include "app/port_list.h"
#include "app/settings_store.h"
#include "app/ui/port_controls.h"
#include "platform/ascii.h"
#include "widgets/dialogs.h"
#include "widgets/guarded.h"

namespace ionlog {

WindowSettings::WindowSettings(QWidget* window, IniPropStorage* store, PortControls* ports,
                               Dialogs* dialogs, std::string start_port)
    : window_(window),
      ports_(ports),
      dialogs_(dialogs),
      store_(store),
      start_port_(std::move(start_port)) {}

void WindowSettings::RestoreAtFirstShow() {
  if (restore_attempted_) return;
  restore_attempted_ = true;
  try {
    // The keys hold the client area (geometry()), the one rectangle that can be set exactly
    // before the window manager has framed the window, so what is saved comes back unchanged.
    const RestoredGeometry geometry = store_->Restore();
    if (geometry.height || geometry.width) {
      window_->resize(geometry.width.value_or(window_->width()),
                      geometry.height.value_or(window_->height()));
    }
    if (geometry.left || geometry.top) {
      const QRect client = window_->geometry();
      window_->setGeometry(geometry.left.value_or(client.x()), geometry.top.value_or(client.y()),
                           client.width(), client.height());
    }
  } catch (const std::exception& error) {
    // The file is there but unreadable: it keeps its settings, as the store then never saves.
    dialogs_->ShowError(window_, QString::fromStdString(ErrorBoxText(error)));
  }
  // The port list is needed whether or not the file could be read.
  Guarded(window_, dialogs_, [this] { RestoreProperties(); })();
}

void WindowSettings::SaveAtClose() {
  if (!store_->restored()) return;
  // A failed write is shown, and the window closes all the same.
  Guarded(window_, dialogs_, [this] {
    SaveProperties();
    const QRect client = window_->geometry();
    store_->Save(WindowGeometry{client.height(), client.width(), client.x(), client.y()});
  })();
}

void WindowSettings::RestoreProperties() {
  ports_->FillPortList();
  QComboBox* port_combo_box = ports_->port_combo_box();
  std::vector<std::string> ports;
  for (int i = 0; i < port_combo_box->count(); ++i) {
    ports.push_back(port_combo_box->itemText(i).toStdString());
  }
  const std::string wanted = start_port_.empty() ? store_->StoredValue(kComPortValue) : start_port_;
  if (std::optional<std::size_t> selected = SelectPort(ports, wanted)) {
    port_combo_box->setCurrentIndex(static_cast<int>(*selected));
  }
  ports_->MarkSelectedPort();

  // The line runs at one rate whatever was stored; the stored BaudRate is overwritten at the
  // next save.
  QComboBox* baud_rate_combo_box = ports_->baud_rate_combo_box();
  const int line_rate = baud_rate_combo_box->findText(
      QString::fromLatin1(kLineBaudRate.data(), static_cast<qsizetype>(kLineBaudRate.size())));
  baud_rate_combo_box->setCurrentIndex(line_rate);
  ports_->MarkSelectedRate();
}

void WindowSettings::SaveProperties() {
  const std::string port = ports_->port_combo_box()->currentText().toStdString();
  if (start_port_.empty() || !EqualsIgnoringAsciiCase(port, start_port_)) {
    store_->SetStoredValue(kComPortValue, port);
  }
  store_->SetStoredValue(kBaudRateValue,
                         ports_->baud_rate_combo_box()->currentText().toStdString());
}

}  // namespace ionlog

/*
 * Builds the main window on top of test doubles and reads its state back for the tests. MakeForm
 * passes the fixture's own dialogs, settings, clocks, port list and simulated port to the window,
 * so a test steers the window by changing those members. The options point back into the fixture,
 * so a window must be destroyed before the fixture is; a unique_ptr local to the test body does
 * that. The remaining helpers look widgets up by object name or through the window's members, and
 * Click and WaitForTheFrame also let event handlers run.
 */
#include "app/ui/main_form_fixture.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QWindow>
#include <algorithm>
#include <chrono>

#include "device/transport/system_serial_port.h"
#include "log/ui/log_grid.h"
#include "support/qt_test_util.h"
#include "widgets/close_up_combo_box.h"

namespace ionlog {

std::unique_ptr<TMainForm> MainFormFixture::MakeForm(const WindowSetup& setup) {
  MainFormOptions options;
  options.extended_view = setup.extended_view;
  options.start_port = setup.start_port;
  options.saves_beside_tables = setup.saves_beside_tables;
  options.data_folder = setup.data_folder.empty() ? Folder() : setup.data_folder;
  options.dialogs = &dialogs_;
  if (setup.memory_settings) options.settings = &settings_;
  // Copied into the lambda because `setup` may be a temporary that is gone once MakeForm returns,
  // while the window keeps asking for the time.
  options.clock = [now = setup.now] { return now; };
  options.list_serial_ports = [this] { return system_ports_; };
  options.port_factory = [this](const std::string& name) -> std::shared_ptr<SerialPort> {
    // Opening "SIM" again hands out the same shared object, so the test and the window talk to one
    // meter; another name gets a fresh port per call.
    if (name == "SIM") return sim_port_;
    return std::make_shared<SystemSerialPort>();
  };
  options.device_clock = &clock_;
  options.quit = [this, failure = setup.quit_is_failure] {
    ++quits_;
    if (failure) ADD_FAILURE() << "no quit expected";
  };
  auto form = std::make_unique<TMainForm>(options);
  // The window is the dialog's Qt parent and deletes it, so the plain `new` does not leak.
  if (setup.mode_form) form->SetModeForm(new TModeForm(form.get()));
  if (setup.shown) form->show();
  return form;
}

void MainFormFixture::Click(const TMainForm& form, const char* button) {
  testing::Child<QPushButton>(&form, button)->click();
}

bool MainFormFixture::WaitForTheFrame(const TMainForm& form) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The window must have been shown already: before that windowHandle() can be null.
  while (form.frameGeometry() == form.geometry() || !form.windowHandle()->isExposed()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  QCoreApplication::processEvents();
  return true;
}

RecordValues MainFormFixture::ExportReading(int second, std::optional<std::string> value) {
  RecordValues values;
  values.ndev = 5;
  values.mode = 1;
  values.chan = 2;
  values.unit = "pH";
  values.ion = "H⁺";
  values.value = std::move(value);
  values.t = "25.0";
  // Only one digit fits: 7 gives "10:00:07", but 12 would give "10:00:012".
  values.time = "10:00:0" + std::to_string(second);
  values.date = "01.02.24";
  return values;
}

bool MainFormFixture::Enabled(const TMainForm& form, const char* name) {
  return testing::Child(&form, name)->isEnabled();
}

QString MainFormFixture::StatusPanel(const TMainForm& form, int number) {
  return testing::Child<QLabel>(&form, ("StatusPanel" + std::to_string(number)).c_str())->text();
}

std::map<std::string, bool> MainFormFixture::CommandControls(const TMainForm& form) {
  std::map<std::string, bool> enabled;
  const QWidget* const widgets[] = {form.start_button_,       form.dev_mode_button_,
                                    form.clear_grid_button_,  form.save_grid_button_,
                                    form.copy_grid_button_,   form.port_combo_box_,
                                    form.baud_rate_combo_box_};
  for (const QWidget* widget : widgets) {
    enabled[widget->objectName().toStdString()] = widget->isEnabled();
  }
  // A menu counts as enabled when its entries are, and its title too when it is shown (a hidden
  // title always reports itself disabled).
  for (const QMenu* menu : {form.m_file_, form.m_ports_, form.m_baud_rate_}) {
    const QList<QAction*> entries = menu->actions();
    // A menu without entries passes the all_of test, so its title alone decides then.
    enabled[menu->objectName().toStdString()] =
        (!menu->menuAction()->isVisible() || menu->menuAction()->isEnabled()) &&
        std::all_of(entries.begin(), entries.end(), [](QAction* a) { return a->isEnabled(); });
  }
  enabled[form.m_mode_->objectName().toStdString()] = form.m_mode_->isEnabled();
  return enabled;
}

int MainFormFixture::GridRows(const TMainForm& form) { return form.grid_->model()->rowCount(); }

}  // namespace ionlog

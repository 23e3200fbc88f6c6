#include "app/ui/main_form_fixture.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QPushButton>

#include "device/posix_serial_port.h"
#include "log/ui/log_grid.h"
#include "support/qt_test_util.h"

namespace ionlog {

std::unique_ptr<TMainForm> MainFormFixture::MakeForm(const WindowSetup& setup) {
  MainFormOptions options;
  options.extended_view = setup.extended_view;
  options.executable_folder = Folder();
  options.dialogs = &dialogs_;
  if (setup.memory_settings) options.settings = &settings_;
  options.clock = [now = setup.now] { return now; };
  options.list_serial_ports = [this] { return system_ports_; };
  options.port_factory = [this](const std::string& name) -> std::shared_ptr<SerialPort> {
    if (name == "SIM") return sim_port_;
    return std::make_shared<PosixSerialPort>();
  };
  options.device_clock = &clock_;
  options.quit = [this, failure = setup.quit_is_failure] {
    ++quits_;
    if (failure) ADD_FAILURE() << "no quit expected";
  };
  auto form = std::make_unique<TMainForm>(options);
  if (setup.mode_form) form->SetModeForm(new TModeForm(form.get()));
  if (setup.shown) form->show();
  return form;
}

void MainFormFixture::Click(const TMainForm& form, const char* button) {
  testing::Child<QPushButton>(&form, button)->click();
}

bool MainFormFixture::Enabled(const TMainForm& form, const char* name) {
  return testing::Child(&form, name)->isEnabled();
}

QString MainFormFixture::StatusPanel(const TMainForm& form, int number) {
  return testing::Child<QLabel>(&form, ("StatusPanel" + std::to_string(number)).c_str())->text();
}

int MainFormFixture::GridRows(const TMainForm& form) { return form.grid_->model()->rowCount(); }

}  // namespace ionlog

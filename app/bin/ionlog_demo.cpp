// The program with one more port, "SIM", first in the port list: a simulated meter in real time,
// so that acquisition, the mode dialog and export can be tried without a meter.
#include <QApplication>
#include <QIcon>
#include <memory>
#include <string>
#include <vector>

#include "app/port_list.h"
#include "app/ui/main_form.h"
#include "device/clock.h"
#include "device/posix_serial_port.h"
#include "device/simulated_meter.h"
#include "device/ui/mode_form.h"
#include "log/log_names.h"

namespace {

constexpr const char* kSimulatedPortName = "SIM";

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));

  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  ionlog::MainFormOptions options;
  options.extended_view = ionlog::IsExtendedViewSwitch(arguments);
  options.executable_folder = QCoreApplication::applicationDirPath().toStdString();

  // One meter for the whole run: a mode picked in the dialog is still set at the next reading.
  ionlog::RealClock meter_clock;
  auto meter = std::make_shared<ionlog::SimulatedMeter>(meter_clock);
  options.port_factory = [meter](const std::string& name) -> std::shared_ptr<ionlog::SerialPort> {
    if (name == kSimulatedPortName) return meter;
    return std::make_shared<ionlog::PosixSerialPort>();
  };
  options.list_serial_ports = [] {
    std::vector<std::string> ports = ionlog::ListSerialPortNames();
    ports.insert(ports.begin(), kSimulatedPortName);
    return ports;
  };

  ionlog::TMainForm main_form(options);
  ionlog::TModeForm mode_form(&main_form);  // hidden until the mode command shows it
  main_form.SetModeForm(&mode_form);
  main_form.show();
  return QApplication::exec();
}

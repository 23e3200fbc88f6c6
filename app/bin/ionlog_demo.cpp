// The program with one more port, "SIM", first in the port list: a simulated meter in real time,
// so that acquisition, the mode dialog and export can be tried without a meter.
#include <memory>
#include <string>
#include <vector>

#include "app/port_list.h"
#include "app/ui/program.h"
#include "device/transport/serial_port_names.h"
#include "device/transport/simulated_meter.h"
#include "device/transport/system_serial_port.h"
#include "platform/clock.h"

int main(int argc, char** argv) {
  // One meter for the whole run: a mode picked in the dialog is still set at the next reading.
  ionlog::RealClock meter_clock;
  auto meter = std::make_shared<ionlog::SimulatedMeter>(meter_clock);
  meter->SetPlausibleReadings(true);
  return ionlog::RunIonLog(
      argc, argv,
      [meter](ionlog::MainFormOptions& options) {
        options.port_factory =
            [meter](const std::string& name) -> std::shared_ptr<ionlog::SerialPort> {
          if (name == ionlog::kSimulatedPortName) return meter;
          return std::make_shared<ionlog::SystemSerialPort>();
        };
        // The demo starts on its simulated meter also where INI.ini names a real port (the
        // program, started from the same folder, shares the file): a real meter is never driven
        // by the demo unless the operator picks its port.
        options.start_port = std::string(ionlog::kSimulatedPortName);
        options.list_serial_ports = [] {
          std::vector<std::string> ports = ionlog::ListSerialPortNames();
          ports.insert(ports.begin(), std::string(ionlog::kSimulatedPortName));
          return ports;
        };
      },
      ionlog::ProgramKind::kDemo);
}

// The serial ports of a Linux system, from sysfs.

#include <filesystem>
#include <fstream>
#include <system_error>

#include "device/transport/serial_port_names.h"

namespace ionlog {
namespace {

// A UART slot without a UART reports type 0 (PORT_UNKNOWN).
bool IsEmptyUartSlot(const std::filesystem::path& entry) {
  std::ifstream type_file(entry / "type");
  if (!type_file) return false;
  int type = -1;
  type_file >> type;
  return type_file && type == 0;
}

}  // namespace

std::vector<std::string> ListSysfsSerialPorts(const std::string& tty_class_folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(tty_class_folder, error), end; !error && it != end;
       it.increment(error)) {
    const fs::path& entry = it->path();
    std::error_code link_error;
    if (!fs::exists(entry / "device", link_error) || IsEmptyUartSlot(entry)) continue;
    names.push_back(entry.filename().string());
  }
  return names;
}

std::vector<std::string> ListSerialPortNames() { return ListSysfsSerialPorts("/sys/class/tty"); }

}  // namespace ionlog

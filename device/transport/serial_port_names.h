#pragma once

// The names of the serial ports the system has.

#include <string>
#include <vector>

namespace ionlog {

// The serial ports of this computer, unordered (the port list orders them). An unreadable source
// gives an empty list, no error. On Linux they come from sysfs (ListSysfsSerialPorts), on Windows
// from the data of the values of HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM, in the
// registry's order.
std::vector<std::string> ListSerialPortNames();

// The serial ports listed in a sysfs tty class folder (normally "/sys/class/tty"): entries with a
// `device` link are real devices (consoles and pseudo terminals have none); an entry with a
// `type` attribute reading 0 is a UART slot with no UART behind it (the usual ttyS1..ttyS31 of
// the 8250 driver) and is left out.
// Linux only.
std::vector<std::string> ListSysfsSerialPorts(const std::string& tty_class_folder);

}  // namespace ionlog

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ionlog {

// The baud rate the serial line runs at, whatever is stored or picked.
inline constexpr std::string_view kLineBaudRate = "9600";

// True for a Windows-style port name: "COM" in any letter case at the start.
bool IsComPortName(std::string_view name);

// The port list from the names the system yields, in any order: shorter names first, names of
// one length alphabetically ignoring ASCII letter case. Names shorter than 3 characters are not
// listed; COM names longer than 5 characters (COM100 and up) are not listed either. Other names
// (ttyS0, ttyUSB0, ttyACM0 ...) are listed whatever their length, since they are usually longer
// than 5. Names equal ignoring letter case give one entry, the first one met.
std::vector<std::string> OrderPortNames(const std::vector<std::string>& names);

// The start-up selection: the position of `stored` in `ports` (ignoring ASCII letter case), else
// the first port, else nothing when the list is empty.
std::optional<std::size_t> SelectPort(const std::vector<std::string>& ports,
                                      std::string_view stored);

// The entry a close-up marks: the first item that equals `text` exactly (letter case counts);
// nothing for an empty text or when no item matches.
std::optional<std::size_t> FindExactItem(const std::vector<std::string>& items,
                                         std::string_view text);

// The names of the serial ports the system has, unordered (pass them to OrderPortNames). An
// unreadable source gives an empty list, no error. This is the one platform seam of the port
// list: here it reads sysfs (ListSysfsSerialPorts); a Windows build replaces its definition by
// one that returns the data of the values of HKEY_LOCAL_MACHINE\hardware\devicemap\serialcomm
// in the order the registry lists them.
std::vector<std::string> ListSerialPortNames();

// The serial ports listed in a sysfs tty class folder (normally "/sys/class/tty"): entries with a
// `device` link are real devices (consoles and pseudo terminals have none); an entry with a
// `type` attribute reading 0 is a UART slot with no UART behind it (the usual ttyS1..ttyS31 of
// the 8250 driver) and is left out.
std::vector<std::string> ListSysfsSerialPorts(const std::string& tty_class_folder);

// The path to open for a port name: "ttyUSB0" -> "/dev/ttyUSB0"; a name that holds a '/' is
// already a path and is used as given; an empty name stays empty.
std::string PortDevicePath(std::string_view name);

}  // namespace ionlog

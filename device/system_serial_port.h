#pragma once

// The real serial port of the system the program is built for.

#if defined(_WIN32)
#include "device/win_serial_port.h"
#else
#include "device/posix_serial_port.h"
#endif

namespace ionlog {

#if defined(_WIN32)
using SystemSerialPort = WinSerialPort;
#else
using SystemSerialPort = PosixSerialPort;
#endif

}  // namespace ionlog

// The computer's name on Windows: its DNS host name (the name the posix build gets from
// gethostname), which may be longer than the 15-character NetBIOS name.

#include <windows.h>

#include <string>

#include "platform/host_name.h"
#include "platform/utf16_win.h"

namespace ionlog {

std::string ComputerName() {
  DWORD length = 0;
  // The first call says how long the name is, its terminating null included.
  ::GetComputerNameExW(ComputerNameDnsHostname, nullptr, &length);
  if (length == 0) return "";
  std::wstring name(length, L'\0');
  if (!::GetComputerNameExW(ComputerNameDnsHostname, name.data(), &length)) return "";
  name.resize(length);
  return Utf16ToUtf8(name);
}

}  // namespace ionlog

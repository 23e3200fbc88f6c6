// The serial ports of a Windows system, from the registry's device map.

#include <windows.h>

#include "device/transport/serial_port_names.h"
#include "platform/utf16_win.h"

namespace ionlog {

std::vector<std::string> ListSerialPortNames() {
  std::vector<std::string> names;
  HKEY key = nullptr;
  // Read only, and never created: a computer without serial ports has no such key.
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return names;
  }
  DWORD value_count = 0, longest_name = 0, longest_data = 0;
  if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &value_count,
                         &longest_name, &longest_data, nullptr, nullptr) == ERROR_SUCCESS) {
    std::wstring name(longest_name + 1, L'\0');
    std::vector<BYTE> data(longest_data + sizeof(wchar_t));
    for (DWORD index = 0; index < value_count; ++index) {
      DWORD name_length = static_cast<DWORD>(name.size());
      DWORD data_size = static_cast<DWORD>(data.size() - sizeof(wchar_t));
      DWORD type = 0;
      if (::RegEnumValueW(key, index, name.data(), &name_length, nullptr, &type, data.data(),
                          &data_size) != ERROR_SUCCESS ||
          type != REG_SZ) {
        continue;
      }
      // The data's closing zero is not always stored; the text ends at the first zero or at the
      // end of the data, whichever comes first.
      const auto* text = reinterpret_cast<const wchar_t*>(data.data());
      std::wstring_view port(text, data_size / sizeof(wchar_t));
      port = port.substr(0, port.find(L'\0'));
      names.push_back(Utf16ToUtf8(port));
    }
  }
  ::RegCloseKey(key);
  return names;
}

}  // namespace ionlog

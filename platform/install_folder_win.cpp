// The install folder the setup program registered, read from the machine's part of the registry.

#include <windows.h>

#include <vector>

#include "platform/install_folder.h"
#include "platform/utf16_win.h"

namespace ionlog {

std::string RegisteredInstallFolder(const std::string& key) {
  const std::wstring path = L"Software\\" + Utf8ToUtf16(key);
  DWORD size = 0;
  // RRF_RT_REG_SZ: only a text value counts; the size comes back in bytes with the closing zero.
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr,
                     &size) != ERROR_SUCCESS ||
      size < sizeof(wchar_t)) {
    return {};
  }
  std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text.data(),
                     &size) != ERROR_SUCCESS) {
    return {};
  }
  return Utf16ToUtf8(std::wstring_view(text.data()));
}

}  // namespace ionlog

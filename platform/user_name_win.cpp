// The user name on Windows: the account the process runs as (GetUserNameW, advapi32).

#include <windows.h>
// windows.h first: lmcons.h needs its types.
#include <lmcons.h>

#include <string>

#include "platform/user_name.h"
#include "platform/utf16_win.h"

namespace ionlog {

std::string UserName() {
  std::wstring name(UNLEN + 1, L'\0');
  DWORD length = static_cast<DWORD>(name.size());
  if (!::GetUserNameW(name.data(), &length) || length == 0) return "";
  name.resize(length - 1);  // the length counted the terminating null
  return Utf16ToUtf8(name);
}

}  // namespace ionlog

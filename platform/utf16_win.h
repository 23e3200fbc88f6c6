#pragma once

// UTF-8, the core's text, to and from UTF-16, the text of the Windows API.

#include <string>
#include <string_view>

namespace ionlog {

// Invalid sequences become U+FFFD, as Windows converts them.
std::wstring Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::wstring_view text);

}  // namespace ionlog

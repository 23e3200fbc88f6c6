#pragma once

// Text as XML can carry it, for the workbooks.

#include <string>
#include <string_view>

#include "log/export/chunked_text.h"

namespace ionlog {

// Appends `text` as XML character data: characters XML cannot hold (control characters other
// than tab and line ends, broken or overlong UTF-8, surrogates, U+FFFE and U+FFFF) replaced by
// U+FFFD, one for each broken part, everything else unchanged; with `escape_markup` the three
// markup characters are escaped as well (left to a writer that escapes them itself otherwise).
void AppendXmlText(std::string& out, std::string_view text, bool escape_markup = true);
void AppendXmlText(ChunkedText& out, std::string_view text, bool escape_markup = true);

}  // namespace ionlog

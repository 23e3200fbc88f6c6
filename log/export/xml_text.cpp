#include "log/export/xml_text.h"

#include <array>

namespace ionlog {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence of a character XML may hold that starts at `s`
// (2 to 4 bytes), or 0 with `*invalid` set to the length of the broken part to replace.
size_t XmlCharLength(const unsigned char* s, size_t n, size_t* invalid) {
  const unsigned char lead = s[0];
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    *invalid = 1;
    return 0;
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= n || s[i] < low || s[i] > high) {
      *invalid = i;
      return 0;
    }
    low = 0x80;
    high = 0xBF;
  }
  // U+FFFE and U+FFFF are not XML characters.
  if (length == 3 && lead == 0xEF && s[1] == 0xBF && s[2] >= 0xBE) {
    *invalid = 3;
    return 0;
  }
  return length;
}

// Bytes that stand for themselves in XML character data whatever the markup setting: printable
// ASCII other than the markup characters, tab and the line ends.
constexpr std::array<bool, 256> kPlainBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '&' && c != '<' && c != '>';
  plain['\t'] = plain['\n'] = plain['\r'] = true;
  return plain;
}();

}  // namespace

void AppendXmlText(std::string& out, std::string_view text, bool escape_markup) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t plain_start = 0;
  size_t i = 0;
  auto flush_plain = [&](size_t end) { out.append(text.data() + plain_start, end - plain_start); };
  while (i < n) {
    const unsigned char c = bytes[i];
    if (kPlainBytes[c]) {
      ++i;
      continue;
    }
    if (!escape_markup && (c == '&' || c == '<' || c == '>')) {
      ++i;
      continue;
    }
    // A two-byte character (Cyrillic, most of the texts' letters) needs no further checks.
    if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (bytes[i + 1] & 0xC0) == 0x80) {
      i += 2;
      continue;
    }
    if (c >= 0x80) {
      size_t invalid = 0;
      const size_t length = XmlCharLength(bytes + i, n - i, &invalid);
      if (length > 0) {
        i += length;
        continue;
      }
      flush_plain(i);
      out.append(kReplacement);
      i += invalid;
      plain_start = i;
      continue;
    }
    flush_plain(i);
    switch (c) {
      case '&':
        out.append("&amp;");
        break;
      case '<':
        out.append("&lt;");
        break;
      case '>':
        out.append("&gt;");
        break;
      default:  // a C0 control character
        out.append(kReplacement);
        break;
    }
    ++i;
    plain_start = i;
  }
  flush_plain(n);
}

}  // namespace ionlog

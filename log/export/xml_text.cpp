#include "log/export/xml_text.h"

#include <array>

#include "platform/utf8_text.h"

namespace ionlog {
namespace {

constexpr std::string_view kReplacement = kReplacementCharacter;

// Length of the well-formed UTF-8 sequence of a character XML may hold that starts at `s`
// (2 to 4 bytes), or 0 with `*invalid` set to the length of the broken part to replace.
size_t XmlCharLength(const unsigned char* s, size_t n, size_t* invalid) {
  const size_t length = Utf8SequenceLength(s, n, invalid);
  // U+FFFE and U+FFFF are not XML characters.
  if (length == 3 && s[0] == 0xEF && s[1] == 0xBF && s[2] >= 0xBE) {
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

template <typename Out>
void AppendXml(Out& out, std::string_view text, bool escape_markup) {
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

}  // namespace

void AppendXmlText(std::string& out, std::string_view text, bool escape_markup) {
  AppendXml(out, text, escape_markup);
}

void AppendXmlText(ChunkedText& out, std::string_view text, bool escape_markup) {
  AppendXml(out, text, escape_markup);
}

}  // namespace ionlog

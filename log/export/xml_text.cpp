#include "log/export/xml_text.h"

#include <array>

#include "log/export/utf8_walk.h"
#include "platform/utf8_text.h"

namespace ionlog {
namespace {

constexpr std::string_view kReplacement = kReplacementCharacter;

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
  AppendEscapedUtf8(out, text, [escape_markup](std::string_view piece, Utf8Piece kind) {
    const auto c = static_cast<unsigned char>(piece[0]);
    switch (kind) {
      case Utf8Piece::kAscii:
        if (kPlainBytes[c]) return std::string_view();
        if (c == '&') return escape_markup ? std::string_view("&amp;") : std::string_view();
        if (c == '<') return escape_markup ? std::string_view("&lt;") : std::string_view();
        if (c == '>') return escape_markup ? std::string_view("&gt;") : std::string_view();
        return kReplacement;  // a C0 control character
      case Utf8Piece::kCharacter:
        // U+FFFE and U+FFFF are not XML characters.
        if (piece.size() == 3 && c == 0xEF && static_cast<unsigned char>(piece[1]) == 0xBF &&
            static_cast<unsigned char>(piece[2]) >= 0xBE) {
          return kReplacement;
        }
        return std::string_view();
      case Utf8Piece::kBroken:
        break;
    }
    return kReplacement;
  });
}

}  // namespace

void AppendXmlText(std::string& out, std::string_view text, bool escape_markup) {
  AppendXml(out, text, escape_markup);
}

void AppendXmlText(ChunkedText& out, std::string_view text, bool escape_markup) {
  AppendXml(out, text, escape_markup);
}

}  // namespace ionlog

#pragma once

// The one walk over UTF-8 text behind the exports' escapes (CSV fields, XML character data, JSON
// strings): each visits the text's characters and broken parts and says which it writes
// otherwise, and runs of the rest are copied as they are.

#include <cstddef>
#include <string_view>

#include "platform/utf8_text.h"

namespace ionlog {

enum class Utf8Piece {
  kAscii,      // one byte below 0x80
  kCharacter,  // the well-formed sequence of a character beyond ASCII, 2 to 4 bytes
  kBroken,     // a broken part (Utf8SequenceLength), which one replacement stands for
};

// Calls `visit(piece, kind)` for every piece of `text`, in order.
template <typename Visit>
void WalkUtf8(std::string_view text, Visit&& visit) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = bytes[i];
    size_t length = 1;
    Utf8Piece kind = Utf8Piece::kAscii;
    if (c >= 0x80) {
      kind = Utf8Piece::kCharacter;
      // A two-byte character (Cyrillic, most of the texts' letters) needs no further checks.
      if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (bytes[i + 1] & 0xC0) == 0x80) {
        length = 2;
      } else {
        size_t invalid = 0;
        length = Utf8SequenceLength(bytes + i, n - i, &invalid);
        if (length == 0) {
          length = invalid;
          kind = Utf8Piece::kBroken;
        }
      }
    }
    visit(text.substr(i, length), kind);
    i += length;
  }
}

// Appends `text` to `out`, each piece that `escape(piece, kind)` gives a text for replaced by
// that text; a piece for which it gives an empty text stays as it is.
template <typename Out, typename Escape>
void AppendEscapedUtf8(Out& out, std::string_view text, Escape&& escape) {
  size_t plain_start = 0;
  WalkUtf8(text, [&](std::string_view piece, Utf8Piece kind) {
    const std::string_view replacement = escape(piece, kind);
    if (replacement.empty()) return;
    const auto at = static_cast<size_t>(piece.data() - text.data());
    out.append(text.substr(plain_start, at - plain_start));
    out.append(replacement);
    plain_start = at + piece.size();
  });
  out.append(text.substr(plain_start));
}

}  // namespace ionlog

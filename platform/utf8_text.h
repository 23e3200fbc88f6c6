#pragma once

// UTF-8 as the text exports and the audit journal check it: a table's texts are UTF-8, but a file
// from elsewhere may hold any bytes, and a broken sequence would make a whole export unreadable.

#include <cstddef>
#include <string_view>

namespace ionlog {

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence of a character beyond ASCII that starts at `s`
// (2 to 4 bytes, `n` bytes available), or 0 with `*invalid` set to the length of the broken
// part (overlong forms, surrogates, values beyond U+10FFFF and cut sequences are broken).
inline size_t Utf8SequenceLength(const unsigned char* s, size_t n, size_t* invalid) {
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
  return length;
}

// Number of bytes (0 to 3) at the end of `text` that begin a character whose last bytes are still
// to come: a writer that converts text piece by piece keeps them for the next piece, so that a
// character split between two pieces is not turned into two broken ones. Bytes that can never
// become a character are not kept (they are broken already).
inline size_t Utf8UnfinishedTail(std::string_view text) {
  for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto* start = reinterpret_cast<const unsigned char*>(text.data() + text.size() - back);
    if ((*start & 0xC0) == 0x80) continue;         // a continuation byte: its lead is further back
    if (*start < 0xC2 || *start > 0xF4) return 0;  // ASCII, or no lead byte at all
    size_t invalid = 0;
    if (Utf8SequenceLength(start, back, &invalid) != 0) return 0;  // whole
    // Cut short by the end of the text rather than by a wrong byte.
    return invalid == back ? back : 0;
  }
  return 0;
}

}  // namespace ionlog

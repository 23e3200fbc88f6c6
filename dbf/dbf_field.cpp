#include "dbf/dbf_field.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/error.h"
#include "platform/parse.h"

namespace ionlog {
namespace {

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

[[gnu::always_inline]] inline std::string_view TrimRight(std::string_view text) {
  // Many blanks at a time: text fields are mostly padding.
  constexpr uint64_t kBlanks = 0x2020202020202020ULL;
  const char* data = text.data();
  size_t size = text.size();
  if (size == 0 || data[size - 1] != ' ') return text;
#if defined(__SSE2__)
  const __m128i blanks = _mm_set1_epi8(' ');
  while (size >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + size - 16));
    const unsigned others =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, blanks))) ^ 0xFFFFu;
    if (others != 0) return text.substr(0, size - 16 + (32 - std::countl_zero(others)));
    size -= 16;
  }
#else
  while (size >= 32) {
    uint64_t words[4];
    std::memcpy(words, data + size - 32, 32);
    if (((words[0] ^ kBlanks) | (words[1] ^ kBlanks) | (words[2] ^ kBlanks) |
         (words[3] ^ kBlanks)) != 0) {
      break;
    }
    size -= 32;
  }
#endif
  if constexpr (kLittleEndian) {
    while (size >= 8) {
      uint64_t word;
      std::memcpy(&word, data + size - 8, 8);
      // The last byte of the text is the top byte of the word: leading zero bytes of the
      // difference are trailing blanks.
      const uint64_t others = word ^ kBlanks;
      if (others != 0) return text.substr(0, size - std::countl_zero(others) / 8);
      size -= 8;
    }
  }
  while (size > 0 && data[size - 1] == ' ') --size;
  return text.substr(0, size);
}

// Position of the first NUL byte, or the size when there is none.
[[gnu::always_inline]] inline size_t FindNul(std::string_view text) {
  const char* data = text.data();
  const size_t size = text.size();
#if defined(__SSE2__)
  if (size >= 16) {
    const __m128i zero = _mm_setzero_si128();
    for (size_t i = 0;; i += 16) {
      if (i + 16 > size) i = size - 16;  // the last chunk overlaps bytes known not to be NUL
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      const unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, zero)));
      if (zeros != 0) return i + std::countr_zero(zeros);
      if (i + 16 == size) return size;
    }
  }
#endif
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  if (kLittleEndian && size >= 8) {
    // The lowest flagged byte of (w - 1s) & ~w & 0x80s is the first zero byte of w.
    for (size_t i = 0;; i += 8) {
      if (i + 8 > size) i = size - 8;
      uint64_t word;
      std::memcpy(&word, data + i, 8);
      const uint64_t zeros = (word - kOnes) & ~word & kHighs;
      if (zeros != 0) return i + std::countr_zero(zeros) / 8;
      if (i + 8 == size) return size;
    }
  }
  size_t i = 0;
  while (i < size && data[i] != '\0') ++i;
  return i;
}

// Bytes of `text` that fit into `width` without splitting a UTF-8 character: when the byte at
// the cut continues a character whose lead byte lies before it, the cut moves back to that lead
// byte. Bytes that do not form UTF-8 there (a table written in another code page) are cut at the
// width as they are.
size_t WholeCharacterCut(std::string_view text, size_t width) {
  if (text.size() <= width) return text.size();
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  if ((byte(width) & 0xC0) != 0x80) return width;  // the cut falls between characters
  for (size_t back = 1; back <= 3 && back <= width; ++back) {
    const unsigned char lead = byte(width - back);
    if ((lead & 0xC0) == 0x80) continue;
    size_t length = 1;
    if (lead >= 0xC0 && lead < 0xE0) {
      length = 2;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3;
    } else if (lead >= 0xF0 && lead < 0xF8) {
      length = 4;
    }
    return length > back ? width - back : width;
  }
  return width;
}

std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

// The bound of the integer a numeric field of `length` is held in: 16, 32 or 64 bits.
int64_t WholeNumberLimit(int length) {
  if (length <= 4) return std::numeric_limits<int16_t>::max();
  if (length <= 9) return std::numeric_limits<int32_t>::max();
  return std::numeric_limits<int64_t>::max();
}

// `bytes` without the blanks around them. Numbers are short: plain loops beat the word-wise trim.
[[gnu::always_inline]] inline std::string_view TrimBlanks(std::string_view bytes) {
  const char* begin = bytes.data();
  const char* end = begin + bytes.size();
  while (end != begin && end[-1] == ' ') --end;
  while (begin != end && *begin == ' ') ++begin;
  return std::string_view(begin, static_cast<size_t>(end - begin));
}

// True when `text` is a whole number as std::to_chars writes it ("0", or digits that do not start
// with 0 after an optional minus) and it reads back within the bound of a field of `length`: at
// most `length` digits fit the 16, 32 or 64 bits of WholeNumberLimit, 18 digits any of them.
[[gnu::always_inline]] inline bool IsShortestWholeNumber(std::string_view text, int length) {
  size_t i = !text.empty() && text.front() == '-' ? 1 : 0;
  const size_t digits = text.size() - i;
  if (digits == 0 || digits > static_cast<size_t>(std::min(length, 18))) return false;
  if (text[i] == '0') return text.size() == 1;  // "0"; not "-0" or "07"
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// The fixed-point text of `value` in `buffer`, or "" when it does not fit.
std::string_view FormatFixedInto(double value, int decimals, FieldTextBuffer& buffer) {
  char* const begin = buffer.bytes;
  const auto [end, error] =
      std::to_chars(begin, begin + sizeof buffer.bytes, value, std::chars_format::fixed, decimals);
  if (error != std::errc()) return std::string_view();
  std::string_view text(begin, static_cast<size_t>(end - begin));
  // A negative number that rounds to zero is written "0.00", not "-0.00".
  if (text.front() == '-' && text.find_first_not_of("0.", 1) == std::string_view::npos) {
    text.remove_prefix(1);
  }
  return text;
}

std::string FormatFixed(double value, int decimals) {
  FieldTextBuffer buffer;
  return std::string(FormatFixedInto(value, decimals, buffer));
}

std::string FormatShortest(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return std::string();
  return std::string(buffer, end);
}

void PutRightAligned(const std::string& text, int length, char* out) {
  if (text.empty() || static_cast<int>(text.size()) > length) {
    std::memset(out, kOverflowFill, length);
    return;
  }
  const int pad = length - static_cast<int>(text.size());
  std::memset(out, ' ', pad);
  std::memcpy(out + pad, text.data(), text.size());
}

void EncodeNumber(const FieldInfo& field, double value, char* out) {
  if (!std::isfinite(value)) {
    PutRightAligned(std::string(), field.length, out);
    return;
  }
  PutRightAligned(FormatFixed(value, field.decimals), field.length, out);
}

void EncodeNumber(const FieldInfo& field, int64_t value, char* out) {
  if (field.decimals > 0) {
    EncodeNumber(field, static_cast<double>(value), out);
    return;
  }
  PutRightAligned(std::to_string(value), field.length, out);
}

// StoredText, inlined where every field of many records is read. Fields of 8 to 64 bytes (all
// but long notes) are read in one pass of a few overlapping loads: bit i of each mask says what
// byte i is. The text ends at the first NUL, else after the last byte that is not a blank.
[[gnu::always_inline]] inline std::string_view TextUpToNulOrBlanks(std::string_view bytes) {
#if defined(__SSE2__)
  const size_t size = bytes.size();
  if (size >= 8 && size <= 64) {
    const char* data = bytes.data();
    const __m128i zero = _mm_setzero_si128();
    const __m128i blanks = _mm_set1_epi8(' ');
    uint64_t nuls = 0;
    uint64_t others = 0;
    const auto look = [&](__m128i chunk, unsigned lanes, size_t at) {
      nuls |= static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, zero)) & lanes) << at;
      others |= static_cast<uint64_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, blanks)) & lanes)
                << at;
    };
    if (size < 16) {
      look(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(data)), 0xFFu, 0);
      look(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + size - 8)), 0xFFu, size - 8);
    } else {
      for (size_t i = 0; i < size; i += 16) {
        const size_t at = std::min(i, size - 16);
        look(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)), 0xFFFFu, at);
      }
    }
    if (nuls != 0) return bytes.substr(0, static_cast<size_t>(std::countr_zero(nuls)));
    return bytes.substr(0, others == 0 ? 0 : static_cast<size_t>(64 - std::countl_zero(others)));
  }
#endif
  const std::string_view text = TrimRight(bytes);
  return text.substr(0, FindNul(text));
}

}  // namespace

std::vector<FieldInfo> MakeFieldInfos(const std::vector<FieldDef>& defs) {
  std::vector<FieldInfo> fields;
  fields.reserve(defs.size());
  int offset = 1;
  for (const FieldDef& def : defs) {
    FieldInfo field;
    std::string name = def.name.substr(0, def.name.find('\0'));
    if (name.size() > kMaxFieldNameLength) name.resize(kMaxFieldNameLength);
    if (name.empty()) throw Error("Invalid field name: \"" + def.name + "\"");
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    field.name = name;
    if (def.kind == FieldKind::kNumber) {
      field.type = 'N';
      field.length = std::clamp(def.size, 1, kMaxNumberLength);
      if (def.decimals) field.decimals = std::max(std::min(*def.decimals, field.length - 2), 0);
    } else {
      field.type = 'C';
      field.length = std::clamp(def.size, 1, kMaxTextLength);
    }
    field.offset = offset;
    offset += field.length;
    fields.push_back(std::move(field));
  }
  return fields;
}

bool IsKnownFieldType(char type) {
  switch (type) {
    case 'C':
    case 'N':
    case 'F':
    case 'D':
    case 'L':
    case 'M':
      return true;
    default:
      return false;
  }
}

bool IsNumericField(const FieldInfo& field) { return field.type == 'N' || field.type == 'F'; }

std::string_view StoredText(std::string_view bytes) { return TextUpToNulOrBlanks(bytes); }

FieldValue DecodeField(const FieldInfo& field, std::string_view bytes) {
  if (IsNumericField(field)) {
    const std::string_view text = TrimBlanks(bytes);
    if (text.empty()) return std::monostate();
    if (field.decimals != 0) return ParseDecimal(text).value_or(0.0);
    return ParseWholeNumber(text, WholeNumberLimit(field.length)).value_or(0);
  }
  const std::string_view text = StoredText(bytes);
  if (text.empty()) return std::monostate();
  return FieldValue(std::in_place_type<std::string>, text);
}

void EncodeField(const FieldInfo& field, const FieldValue& value, char* out) {
  const int length = field.length;
  if (std::holds_alternative<std::monostate>(value)) {
    std::memset(out, ' ', length);
    return;
  }
  if (!IsNumericField(field)) {
    const std::string text = FieldValueText(value, field.decimals);
    const size_t used = WholeCharacterCut(text, static_cast<size_t>(length));
    std::memcpy(out, text.data(), used);
    std::memset(out + used, ' ', length - used);
    return;
  }
  if (const auto* whole = std::get_if<int64_t>(&value)) {
    EncodeNumber(field, *whole, out);
  } else if (const auto* fraction = std::get_if<double>(&value)) {
    if (field.decimals > 0) {
      EncodeNumber(field, *fraction, out);
    } else if (std::isfinite(*fraction) && std::fabs(*fraction) < 9.2e18) {
      EncodeNumber(field, static_cast<int64_t>(std::llround(*fraction)), out);
    } else {
      PutRightAligned(std::string(), length, out);
    }
  } else {
    const std::string& given = std::get<std::string>(value);
    const std::string_view text = TrimLeft(TrimRight(given));
    if (text.empty()) {
      std::memset(out, ' ', length);
    } else if (auto whole = ParseWholeNumber(text, std::numeric_limits<int64_t>::max())) {
      EncodeNumber(field, *whole, out);
    } else if (auto fraction = ParseDecimal(text)) {
      EncodeField(field, FieldValue(*fraction), out);
    } else {
      throw Error("Invalid number for field \"" + field.name + "\": \"" + given + "\"");
    }
  }
}

void CopyFieldBytes(const FieldInfo& field, const char* source, char* out) {
  const std::string_view bytes(source, field.length);
  bool exact = false;
  if (field.type == 'M') {
    std::memset(out, ' ', field.length);
    return;
  }
  if (IsNumericField(field)) {
    const std::string_view text = TrimBlanks(bytes);
    exact =
        text.empty() ||
        (field.decimals == 0 ? ParseWholeNumber(text, WholeNumberLimit(field.length)).has_value()
                             : ParseDecimal(text).has_value());
  } else {
    exact = bytes.find('\0') == std::string_view::npos;
  }
  if (exact) {
    std::memcpy(out, source, field.length);
  } else {
    EncodeField(field, DecodeField(field, bytes), out);
  }
}

std::string FieldValueText(const FieldValue& value, int decimals) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* whole = std::get_if<int64_t>(&value)) return std::to_string(*whole);
  if (const auto* fraction = std::get_if<double>(&value)) {
    return decimals > 0 ? FormatFixed(*fraction, decimals) : FormatShortest(*fraction);
  }
  return std::string();
}

std::string_view FieldText(const FieldInfo& field, std::string_view bytes,
                           FieldTextBuffer& buffer) {
  if (!IsNumericField(field)) return TextUpToNulOrBlanks(bytes);
  if (field.decimals == 0) {
    // A whole number stored in its shortest form is its own text: no decoding and reprinting.
    const std::string_view text = TrimBlanks(bytes);
    if (IsShortestWholeNumber(text, field.length)) return text;
  }
  const FieldValue value = DecodeField(field, bytes);  // a number: nothing allocated
  if (const auto* whole = std::get_if<int64_t>(&value)) {
    char* const begin = buffer.bytes;
    const char* const end = std::to_chars(begin, begin + sizeof buffer.bytes, *whole).ptr;
    return std::string_view(begin, static_cast<size_t>(end - begin));
  }
  if (const auto* fraction = std::get_if<double>(&value)) {
    if (field.decimals > 0) return FormatFixedInto(*fraction, field.decimals, buffer);
    const std::string shortest = FormatShortest(*fraction);
    const size_t size = std::min(shortest.size(), sizeof buffer.bytes);
    std::memcpy(buffer.bytes, shortest.data(), size);
    return std::string_view(buffer.bytes, size);
  }
  return std::string_view();
}

}  // namespace ionlog

#pragma once

// Fields of a dBase table: definitions for a new table, descriptors as read from a file, and
// the encoding of values into a field's bytes and back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ionlog {

enum class FieldKind { kNumber, kText };

// A field of a table to be created. Size and decimals are clamped as dBase does (see
// MakeFieldInfos).
struct FieldDef {
  std::string name;
  FieldKind kind = FieldKind::kText;
  int size = 0;
  std::optional<int> decimals;
};

// A field descriptor as stored in (or read from) a file.
struct FieldInfo {
  std::string name;  // upper case
  char type = 'C';   // type letter: C, N, F, D, L or M
  int length = 0;    // bytes
  int decimals = 0;
  int offset = 0;  // position within the record; the deletion flag is byte 0
};

// A field value: no value, a text, a whole number, or a fractional number.
using FieldValue = std::variant<std::monostate, std::string, int64_t, double>;

inline constexpr int kMaxNumberLength = 20;
inline constexpr int kMaxTextLength = 255;
inline constexpr int kMaxFieldNameLength = 10;
// Filler of a numeric field whose number does not fit (the dBase overflow convention).
inline constexpr char kOverflowFill = '*';

// Descriptors for a new table, with offsets. Number: length clamped to 1..20, decimals to
// 0..length-2 (0 without a decimal count); text: length cut to 255 (an empty or negative size
// gives 1). Names become upper case and are cut to 10 bytes. Throws Error for an empty name.
std::vector<FieldInfo> MakeFieldInfos(const std::vector<FieldDef>& defs);

// True for the type letters the layer can read and write.
bool IsKnownFieldType(char type);
bool IsNumericField(const FieldInfo& field);

// Decodes a field's bytes (exactly field.length of them).
FieldValue DecodeField(const FieldInfo& field, std::string_view bytes);
// The text a non-numeric field's bytes hold, as DecodeField reads it (empty where DecodeField
// gives no value): up to the first NUL, without trailing blanks; a view of `bytes`.
std::string_view StoredText(std::string_view bytes);
// Encodes `value` into `out` (field.length bytes). A number too wide for a numeric field fills
// it with kOverflowFill; a text is cut at the field length, never inside a UTF-8 character, and
// filled up with blanks. A text given for a numeric field is parsed as a number ("" is no
// value); throws Error when it is not one.
void EncodeField(const FieldInfo& field, const FieldValue& value, char* out);

// The bytes a copy of a field holds: the source bytes where they read back exactly as given
// (numbers keep every digit), otherwise the bytes of the value read from them. A memo field is
// left blank, since no memo file is written beside a copy.
void CopyFieldBytes(const FieldInfo& field, const char* source, char* out);

// Text form of a value as the grid and the tool show it.
std::string FieldValueText(const FieldValue& value, int decimals);

// Room for the text form of any field's value.
struct FieldTextBuffer {
  char bytes[512];
};
// The text form of a field's bytes, FieldValueText(DecodeField(field, bytes), field.decimals),
// without allocating: a view into `bytes` (texts) or into `buffer` (numbers), valid while both
// are. For walks that write every field of many records.
std::string_view FieldText(const FieldInfo& field, std::string_view bytes, FieldTextBuffer& buffer);
// The same for the field within the bytes of its whole record.
inline std::string_view FieldTextInRecord(const FieldInfo& field, std::string_view record,
                                          FieldTextBuffer& buffer) {
  return FieldText(field, record.substr(field.offset, field.length), buffer);
}

}  // namespace ionlog

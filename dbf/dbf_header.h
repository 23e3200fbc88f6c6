#pragma once

// The 32-byte header of a dBase table file and the checks that make a file safe to read.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dbf/dbf_field.h"

namespace ionlog {

inline constexpr int kDbfHeaderSize = 32;
inline constexpr int kDbfDescriptorSize = 32;
inline constexpr char kDbfHeaderTerminator = 0x0D;
inline constexpr char kDbfEndMarker = 0x1A;
inline constexpr char kDbfActiveFlag = ' ';
inline constexpr char kDbfDeletedFlag = '*';
inline constexpr int kMaxFieldCount = 4095;

struct DbfDate {
  int year = 1900;
  int month = 1;
  int day = 1;
};

// Where "today" comes from for header dates; tests set a fixed day. An empty function
// restores the computer's local calendar date.
using DbfDateSource = std::function<DbfDate()>;
void SetDbfDateSource(DbfDateSource source);
DbfDate DbfToday();

enum class DbfFamily { kDbase3, kDbase7, kFoxPro };

struct DbfHeader {
  uint8_t version_byte = 0x03;
  DbfDate date;
  uint32_t record_count = 0;
  uint16_t header_length = 0;
  uint16_t record_length = 0;
  uint8_t language_byte = 0;
};

// The family of a version byte; std::nullopt when it belongs to none.
std::optional<DbfFamily> ClassifyVersionByte(uint8_t version_byte);

// Reads and checks the header and the descriptors in `bytes` (the first header-length bytes of
// a file of `file_size` bytes; fewer when the file is shorter). Throws Error ("Invalid DBF
// file." or the field-count message) for anything inconsistent.
struct ParsedHeader {
  DbfHeader header;
  DbfFamily family = DbfFamily::kDbase3;
  std::vector<FieldInfo> fields;
};
uint16_t PeekHeaderLength(const char* first32);
ParsedHeader ParseDbfHeader(const std::string& bytes, int64_t file_size);

// The 32 bytes of a header, and the whole header block (header, descriptors, terminator) of a
// new table.
void EncodeDbfHeader(const DbfHeader& header, char* out32);
std::string EncodeNewTableHeader(const DbfHeader& header, const std::vector<FieldInfo>& fields);

}  // namespace ionlog

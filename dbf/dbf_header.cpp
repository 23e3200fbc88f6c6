#include "dbf/dbf_header.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

#include "dbf/dbf_errors.h"
#include "platform/byte_order.h"
#include "platform/error.h"
#include "platform/local_time.h"

namespace ionlog {
namespace {

std::mutex date_source_mutex;
DbfDateSource date_source;

FieldInfo ParseDescriptor(const char* p) {
  FieldInfo field;
  const char* name_end = static_cast<const char*>(std::memchr(p, 0, 11));
  field.name.assign(p, name_end ? name_end : p + 11);
  for (char& c : field.name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  field.type = p[11];
  field.length = static_cast<uint8_t>(p[16]);
  field.decimals = static_cast<uint8_t>(p[17]);
  if (field.name.empty() || !IsKnownFieldType(field.type) || field.length == 0) ThrowInvalidDbf();
  return field;
}

}  // namespace

void SetDbfDateSource(DbfDateSource source) {
  std::lock_guard lock(date_source_mutex);
  date_source = std::move(source);
}

DbfDate DbfToday() {
  {
    std::lock_guard lock(date_source_mutex);
    if (date_source) return date_source();
  }
  const LocalDateTime now = CurrentLocalDateTime();
  return DbfDate{now.year, now.month, now.day};
}

std::optional<DbfFamily> ClassifyVersionByte(uint8_t version_byte) {
  if (version_byte == 0x30 || version_byte == 0x31 || version_byte == 0xF5 ||
      version_byte == 0xFB) {
    return DbfFamily::kFoxPro;
  }
  switch (version_byte & 0x07) {
    case 3:
      return DbfFamily::kDbase3;
    case 4:
      return DbfFamily::kDbase7;
    case 2:
    case 5:
      return DbfFamily::kFoxPro;
    default:
      return std::nullopt;
  }
}

uint16_t PeekHeaderLength(const char* first32) { return LoadU16Le(first32 + 8); }

ParsedHeader ParseDbfHeader(const std::string& bytes, int64_t file_size) {
  if (file_size < kDbfHeaderSize || bytes.size() < kDbfHeaderSize) ThrowInvalidDbf();
  const char* data = bytes.data();
  ParsedHeader parsed;
  DbfHeader& header = parsed.header;
  header.version_byte = static_cast<uint8_t>(data[0]);
  const auto family = ClassifyVersionByte(header.version_byte);
  // dBase 7 files use 48-byte descriptors after a longer header: not read by this layer.
  if (!family || *family == DbfFamily::kDbase7) ThrowInvalidDbf();
  parsed.family = *family;
  header.date = DbfDate{1900 + static_cast<uint8_t>(data[1]), static_cast<uint8_t>(data[2]),
                        static_cast<uint8_t>(data[3])};
  header.record_count = LoadU32Le(data + 4);
  header.header_length = LoadU16Le(data + 8);
  header.record_length = LoadU16Le(data + 10);
  header.language_byte = static_cast<uint8_t>(data[29]);

  const int header_length = header.header_length;
  if (header_length < kDbfHeaderSize + 1 || header_length > file_size ||
      static_cast<int64_t>(bytes.size()) < header_length) {
    ThrowInvalidDbf();
  }
  const int max_descriptors = (header_length - kDbfHeaderSize) / kDbfDescriptorSize;
  int count = 0;
  int offset = 1;
  while (count < max_descriptors) {
    const int position = kDbfHeaderSize + count * kDbfDescriptorSize;
    if (data[position] == kDbfHeaderTerminator) break;
    FieldInfo field = ParseDescriptor(data + position);
    field.offset = offset;
    offset += field.length;
    parsed.fields.push_back(std::move(field));
    ++count;
  }
  if (count > kMaxFieldCount || count < 1) {
    throw InvalidDbfError("Invalid field count: " + std::to_string(count) +
                          " (must be between 1 and " + std::to_string(kMaxFieldCount) + ").");
  }
  const int terminator = kDbfHeaderSize + count * kDbfDescriptorSize;
  if (terminator >= header_length || data[terminator] != kDbfHeaderTerminator) ThrowInvalidDbf();
  if (header.record_length < offset) ThrowInvalidDbf();

  const int64_t computed = (file_size - header_length) / header.record_length;
  if (computed > std::numeric_limits<uint32_t>::max()) ThrowInvalidDbf();
  header.record_count = static_cast<uint32_t>(computed);
  return parsed;
}

void EncodeDbfHeader(const DbfHeader& header, char* out32) {
  std::memset(out32, 0, kDbfHeaderSize);
  out32[0] = static_cast<char>(header.version_byte);
  out32[1] = static_cast<char>(std::clamp(header.date.year - 1900, 0, 255));
  out32[2] = static_cast<char>(std::clamp(header.date.month, 1, 12));
  out32[3] = static_cast<char>(std::clamp(header.date.day, 1, 31));
  StoreU32Le(header.record_count, out32 + 4);
  StoreU16Le(header.header_length, out32 + 8);
  StoreU16Le(header.record_length, out32 + 10);
  out32[29] = static_cast<char>(header.language_byte);
}

std::string EncodeNewTableHeader(const DbfHeader& header, const std::vector<FieldInfo>& fields) {
  std::string bytes(kDbfHeaderSize + fields.size() * kDbfDescriptorSize + 1, '\0');
  EncodeDbfHeader(header, bytes.data());
  char* descriptor = bytes.data() + kDbfHeaderSize;
  for (const FieldInfo& field : fields) {
    std::memcpy(descriptor, field.name.data(), std::min<size_t>(field.name.size(), 10));
    descriptor[11] = field.type;
    descriptor[16] = static_cast<char>(field.length);
    descriptor[17] = static_cast<char>(field.decimals);
    descriptor += kDbfDescriptorSize;
  }
  bytes.back() = kDbfHeaderTerminator;
  return bytes;
}

}  // namespace ionlog

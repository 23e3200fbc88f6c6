/*
 * Creates, opens, closes and appends to table files, keeping the header's record count and the end
 * marker in step with the records. Open works on a local file handle until the header has passed
 * its checks, then moves it into the object, registers its identity and, unless read only, writes
 * to it. From then on header_ gives every position: record n starts at header_length + (n - 1) *
 * record_length. dirty_ marks bytes written but not yet flushed. Every way out, from Close, the
 * destructor or a failed Open, ends in CloseNoThrow, which releases the file and its registration.
 */
#include "dbf/dbf_table.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "dbf/dbf_errors.h"
#include "platform/error.h"

namespace ionlog {
namespace {

// The header keeps both lengths as uint16_t, so anything longer would be cut by the casts when a
// table is created.
constexpr int kMaxHeaderOrRecord = std::numeric_limits<uint16_t>::max();

// Up to `size` bytes at `offset`, fewer only at the end of the file; a read error makes the file
// unusable.
size_t ReadFully(File& file, void* data, size_t size, int64_t offset) {
  const std::optional<size_t> got = file.ReadAt(data, size, offset);
  if (!got) ThrowInvalidDbf();
  return *got;
}

// Why a file that opened is still refused: what the system said when asking about it failed; a
// folder or device opened for reading gives no reason of the system's.
std::error_code NotAPlainFile(const File& file) { return file.error(); }

// A table this process holds open already (the source of a copy onto itself, say) is busy.
std::error_code InUse() { return std::make_error_code(std::errc::device_or_resource_busy); }

}  // namespace

void DbfTable::CreateWithFields(const std::string& path, int level, uint8_t language_byte,
                                std::vector<FieldInfo> fields) {
  const int count = static_cast<int>(fields.size());
  if (count < 1 || count > kMaxFieldCount) {
    throw Error("Invalid field count: " + std::to_string(count) + " (must be between 1 and " +
                std::to_string(kMaxFieldCount) + ").");
  }
  // Offsets start at 1 because byte 0 of a record is the deletion flag. Fields of 10 and 5 bytes
  // get offsets 1 and 11, and the final offset, 16, is the record length.
  int offset = 1;
  for (FieldInfo& field : fields) {
    field.offset = offset;
    offset += field.length;
  }
  const int64_t header_length = kDbfHeaderSize + int64_t{kDbfDescriptorSize} * count + 1;
  if (header_length > kMaxHeaderOrRecord || offset > kMaxHeaderOrRecord) {
    throw Error("Invalid field definitions: header or record longer than 65535 bytes.");
  }
  DbfHeader header;
  header.version_byte = 0x03;
  header.date = DbfToday();
  header.header_length = static_cast<uint16_t>(header_length);
  header.record_length = static_cast<uint16_t>(offset);
  header.language_byte = level == 4 ? language_byte : 0;
  std::string bytes = EncodeNewTableHeader(header, fields);
  // A new table has no records, so the end marker directly follows the header.
  bytes.push_back(kDbfEndMarker);

  // Not truncated on opening: the file is emptied only once it is known that nobody holds it.
  File file = File::Open(path, FileAccess::kReadWrite, FileCreation::kOpenOrCreate);
  if (!file.IsOpen()) ThrowUnableToOpen(path, file.error());
  const std::optional<FileId> id = file.Identity();
  if (!id || !file.IsRegular()) ThrowUnableToOpen(path, NotAPlainFile(file));
  // The lock below cannot reveal a table opened read only, since that takes no lock; the registry
  // does, for this process.
  if (IsDbfOpenHere(*id)) ThrowUnableToOpen(path, InUse());
  if (!file.TryLock(FileLock::kExclusive)) ThrowUnableToOpen(path, file.error());
  if (!file.Truncate(0) || !file.WriteAt(bytes.data(), bytes.size(), 0) || !file.FlushData()) {
    ThrowWriteFailed();
  }
}

DbfTable::DbfTable() = default;

DbfTable::~DbfTable() { CloseNoThrow(); }

void DbfTable::Create(const std::string& path, int level, uint8_t language_byte,
                      const std::vector<FieldDef>& fields) {
  CreateWithFields(path, level, language_byte, MakeFieldInfos(fields));
}

void DbfTable::Open(const std::string& path, OpenMode mode, const FieldsCheck& check) {
  // The table held before is closed first, so if the new file is refused the object ends up
  // closed, not back on the old table.
  if (IsOpen()) Close();
  File file = File::Open(
      path, mode == OpenMode::kReadOnly ? FileAccess::kReadOnly : FileAccess::kReadWrite);
  if (!file.IsOpen()) {
    if (file.NotFound()) ThrowNotFound(path);
    ThrowUnableToOpen(path, file.error());
  }
  const std::optional<FileId> id = file.Identity();
  const std::optional<int64_t> size = file.Size();
  if (!id || !size || !file.IsRegular()) ThrowUnableToOpen(path, NotAPlainFile(file));
  if (mode != OpenMode::kReadOnly &&
      !file.TryLock(mode == OpenMode::kExclusive ? FileLock::kExclusive : FileLock::kShared)) {
    ThrowUnableToOpen(path, file.error());
  }

  const int64_t file_size = *size;
  std::string bytes(kDbfHeaderSize, '\0');
  // Read in two steps: the fixed part first, to learn the header's length, then the whole header.
  // A shorter file skips the second step and goes to the parser as it is.
  bytes.resize(ReadFully(file, bytes.data(), bytes.size(), 0));
  if (bytes.size() == kDbfHeaderSize) {
    const int64_t header_length = PeekHeaderLength(bytes.data());
    // The claimed length is bounded by the file's size: a header claiming 2000 bytes in a 500-byte
    // file makes a 500-byte buffer.
    bytes.resize(static_cast<size_t>(std::clamp<int64_t>(std::min(header_length, file_size),
                                                         kDbfHeaderSize, kMaxHeaderOrRecord)));
    bytes.resize(ReadFully(file, bytes.data(), bytes.size(), 0));
  }
  ParsedHeader parsed = ParseDbfHeader(bytes, file_size);
  if (check) check(parsed.fields);

  header_ = parsed.header;
  fields_ = std::move(parsed.fields);
  name_keys_.clear();
  // name_keys_ runs parallel to fields_: FieldIndex uses one index for both.
  for (const FieldInfo& field : fields_) name_keys_.push_back(MakeNameKey(field.name));
  level_ = 3;
  if (parsed.family == DbfFamily::kDbase3) {
    if (header_.language_byte != 0) level_ = 4;
  }
  if (parsed.family == DbfFamily::kDbase3 && mode != OpenMode::kReadOnly) {
    const bool has_memo = std::any_of(fields_.begin(), fields_.end(),
                                      [](const FieldInfo& f) { return f.type == 'M'; });
    // The high bit tells whether there is a memo field: 0x03 becomes 0x83 with one, and 0x83
    // becomes 0x03 without.
    header_.version_byte = has_memo ? (header_.version_byte | 0x80) : (header_.version_byte & 0x7F);
  }
  path_ = path;
  mode_ = mode;
  file_ = std::move(file);
  file_id_ = *id;
  // Paired with the unregistering in CloseNoThrow, which runs only while file_ is open; hence
  // file_ is set first.
  RegisterOpenDbf(file_id_);
  state_ = State::kBrowse;
  buffer_.clear();
  dirty_ = false;
  cache_first_ = 0;
  cache_count_ = 0;

  if (mode_ != OpenMode::kReadOnly) {
    // The file is already registered and held here, so a failed write must go through CloseNoThrow
    // before the error leaves.
    try {
      WriteHeader();
      const int64_t end = header_.header_length + RecordCount() * header_.record_length;
      WriteAt(&kDbfEndMarker, 1, end);
    } catch (...) {
      CloseNoThrow();
      throw;
    }
  }
  First();
}

void DbfTable::Close() {
  if (!IsOpen()) return;
  bool failed = false;
  if (mode_ != OpenMode::kReadOnly) {
    try {
      // A pending record is posted before the header is written, so that the header's count
      // includes it.
      if (state_ != State::kBrowse) Post();
      WriteHeader();
      Flush();
    } catch (const Error&) {
      failed = true;
    }
  }
  // The file is released even when a write failed; the error is thrown only afterwards.
  CloseNoThrow();
  if (failed) ThrowWriteFailed();
}

void DbfTable::CloseNoThrow() noexcept {
  if (!file_.IsOpen()) return;
  // After a successful Close() nothing is dirty and this is skipped. A record still being edited
  // is dropped here, since only Close() posts it.
  if (mode_ != OpenMode::kReadOnly && dirty_) {
    // Best effort from the destructor; Close() reports failures.
    char bytes[kDbfHeaderSize];
    header_.date = DbfToday();
    EncodeDbfHeader(header_, bytes);
    file_.WriteAt(bytes, 8, 0);
    file_.FlushData();
  }
  file_.Close();
  // Unregistered only after the file is closed, so that no table can be created over it while the
  // handle is still open.
  UnregisterOpenDbf(file_id_);
  fields_.clear();
  name_keys_.clear();
  recno_ = 0;
  eof_ = true;
  state_ = State::kBrowse;
  buffer_.clear();
  dirty_ = false;
  cache_.clear();
  cache_.shrink_to_fit();
  cache_first_ = 0;
  cache_count_ = 0;
}

size_t DbfTable::ReadAt(void* data, size_t size, int64_t offset) const {
  return ReadFully(file_, data, size, offset);
}

void DbfTable::AppendRecords(const char* records, int64_t count) {
  std::string bytes(records, static_cast<size_t>(count * header_.record_length));
  // This also makes the one byte of room that AppendRecordsInPlace writes to behind the last
  // record.
  bytes.push_back(kDbfEndMarker);
  AppendRecordsInPlace(bytes.data(), count);
}

void DbfTable::AppendRecordsInPlace(char* records, int64_t count) {
  const uint32_t old_count = header_.record_count;
  // Computed in 64 bits, so the test itself cannot wrap; it keeps the record count within its
  // uint32_t.
  if (count > std::numeric_limits<uint32_t>::max() - int64_t{old_count}) ThrowWriteFailed();
  const int64_t record_length = header_.record_length;
  // The new records start on the old end marker. With a header of 97 bytes and 2 records of 16,
  // end is 129; one more record fills 129 to 144 and the marker moves to 145.
  const int64_t end = header_.header_length + int64_t{old_count} * record_length;
  const size_t size = static_cast<size_t>(count * record_length);
  records[size] = kDbfEndMarker;
  // Records go in before the header counts them, so a write that fails here leaves the count on
  // disk at the old records.
  bool ok = file_.WriteAt(records, size + 1, end);
  if (ok) {
    dirty_ = true;
    header_.record_count = old_count + static_cast<uint32_t>(count);
    header_.date = DbfToday();
    char header_bytes[kDbfHeaderSize];
    EncodeDbfHeader(header_, header_bytes);
    ok = file_.WriteAt(header_bytes, 8, 0) && (!sync_each_post_ || file_.FlushData());
    if (ok && sync_each_post_) dirty_ = false;
  }
  if (!ok) {
    // Put the table back as it was: earlier records, then the end marker.
    header_.record_count = old_count;
    char header_bytes[kDbfHeaderSize];
    EncodeDbfHeader(header_, header_bytes);
    if (file_.Truncate(end)) file_.WriteAt(&kDbfEndMarker, 1, end);
    file_.WriteAt(header_bytes, 8, 0);
    dirty_ = false;  // a failed flush is reported, not retried
    ThrowWriteFailed();
  }
}

void DbfTable::WriteHeader() {
  header_.date = DbfToday();
  char bytes[kDbfHeaderSize];
  EncodeDbfHeader(header_, bytes);
  // Only version, date and count change; the rest of a foreign header is kept as it is.
  WriteAt(bytes, 8, 0);
}

void DbfTable::WriteAt(const void* data, size_t size, int64_t offset) {
  // Set before the write, because a write that fails may still have changed part of the file.
  dirty_ = true;
  if (!file_.WriteAt(data, size, offset)) ThrowWriteFailed();
}

// For edits and deletes. Appends flush inside AppendRecordsInPlace instead, where a failed flush
// can still be undone.
void DbfTable::SyncIfWanted() {
  if (sync_each_post_) Flush();
}

void DbfTable::Flush() {
  if (!IsOpen() || !dirty_) return;
  dirty_ = false;  // a failed flush is reported, not retried
  if (!file_.FlushData()) ThrowWriteFailed();
}

}  // namespace ionlog

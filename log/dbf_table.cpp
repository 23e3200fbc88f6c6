/*
 * Reads and writes a DBF file as a header, fixed-length records and an end marker; record n starts
 * at header_length + (n - 1) * record_length. Open parses the header, and First, Next and Last
 * then walk the records not flagged as deleted. In browse state fields are read from a block
 * cache, while Append and Edit put one record into buffer_, which SetField changes and Post writes
 * to the file. Moving to another record posts a pending buffer first. Writes set dirty_ until a
 * sync, done after each post or left to Flush and Close.
 */
#include "log/dbf_table.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "device/error.h"
#include "log/dbf_io.h"

namespace ionlog {
namespace {

constexpr size_t kCacheBytes = 128 * 1024;
// The header stores its own length and the record's in 16 bits each.
constexpr int kMaxHeaderOrRecord = std::numeric_limits<uint16_t>::max();

// Owns a descriptor until released, so that every failure path closes it.
class FdGuard {
 public:
  explicit FdGuard(int fd) : fd_(fd) {}
  ~FdGuard() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Leaves -1 behind, so the destructor closes nothing once the descriptor has a new owner.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

DbfFileId FileIdOf(const struct stat& info) {
  return DbfFileId{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

// Offsets are computed anew, whatever the given fields hold. They start at 1 because byte 0 of a
// record is its deletion flag: fields of 5 and 8 bytes lie at 1 and 6, and the record is 14 bytes
// long.
void CreateWithFields(const std::string& path, int level, uint8_t language_byte,
                      std::vector<FieldInfo> fields) {
  const int count = static_cast<int>(fields.size());
  if (count < 1 || count > kMaxFieldCount) {
    throw Error("Invalid field count: " + std::to_string(count) + " (must be between 1 and " +
                std::to_string(kMaxFieldCount) + ").");
  }
  int offset = 1;
  for (FieldInfo& field : fields) {
    field.offset = offset;
    offset += field.length;
  }
  const int64_t header_length = kDbfHeaderSize + int64_t{kDbfDescriptorSize} * count + 1;
  // Must come before the casts to uint16_t below, which would silently cut off a larger length.
  // The 1 added to the header length is the byte that ends the descriptors.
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
  bytes.push_back(kDbfEndMarker);

  // No O_TRUNC: the file is emptied only once it is known that nobody holds it.
  FdGuard fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666));
  if (fd.get() < 0) ThrowUnableToOpen(path);
  struct stat info {};
  // The registry and the lock cover different holders: a read-only open in this process takes no
  // lock and is found only by its file id, while flock also finds a writer in another process.
  // Every test comes before ftruncate, so a refused file keeps its contents.
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || IsDbfOpenHere(FileIdOf(info)) ||
      flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    ThrowUnableToOpen(path);
  }
  if (ftruncate(fd.get(), 0) != 0 || !WriteFully(fd.get(), bytes.data(), bytes.size(), 0) ||
      fdatasync(fd.get()) != 0) {
    ThrowWriteFailed();
  }
}

}  // namespace

DbfTable::DbfTable() = default;

DbfTable::~DbfTable() { CloseNoThrow(); }

void DbfTable::Create(const std::string& path, int level, uint8_t language_byte,
                      const std::vector<FieldDef>& fields) {
  CreateWithFields(path, level, language_byte, MakeFieldInfos(fields));
}

// The members are filled only after the header has parsed, so a file refused before that leaves
// the table closed.
void DbfTable::Open(const std::string& path, OpenMode mode) {
  if (IsOpen()) Close();
  const int access = mode == OpenMode::kReadOnly ? O_RDONLY : O_RDWR;
  FdGuard fd(::open(path.c_str(), access | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT) ThrowNotFound(path);
    ThrowUnableToOpen(path);
  }
  struct stat info {};
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) ThrowUnableToOpen(path);
  // Read-only opens take no lock and so work beside an exclusive holder. Shared opens exclude only
  // exclusive ones, and LOCK_NB makes a conflict fail at once instead of waiting.
  if (mode != OpenMode::kReadOnly &&
      flock(fd.get(), (mode == OpenMode::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    ThrowUnableToOpen(path);
  }

  const int64_t file_size = info.st_size;
  // Two reads: the fixed part gives the length of the whole header, then all of it is read from
  // the start. The length is limited by the file size and 65535, so a stated length of 500 in a
  // file of 300 bytes reads 300. A file shorter than the fixed part goes to the parser as it is.
  std::string bytes(kDbfHeaderSize, '\0');
  bytes.resize(ReadFully(fd.get(), bytes.data(), bytes.size(), 0));
  if (bytes.size() == kDbfHeaderSize) {
    const int64_t header_length = PeekHeaderLength(bytes.data());
    bytes.resize(static_cast<size_t>(std::clamp<int64_t>(std::min(header_length, file_size),
                                                         kDbfHeaderSize, kMaxHeaderOrRecord)));
    bytes.resize(ReadFully(fd.get(), bytes.data(), bytes.size(), 0));
  }
  ParsedHeader parsed = ParseDbfHeader(bytes, file_size);

  header_ = parsed.header;
  fields_ = std::move(parsed.fields);
  // Kept parallel to fields_: FieldIndex uses the same index for both.
  name_keys_.clear();
  for (const FieldInfo& field : fields_) name_keys_.push_back(MakeNameKey(field.name));
  level_ = 3;
  if (parsed.family == DbfFamily::kDbase3) {
    if (header_.language_byte != 0) level_ = 4;
  }
  if (parsed.family == DbfFamily::kDbase3 && mode != OpenMode::kReadOnly) {
    // The top bit of the version byte says whether there are memo fields, and is made to agree
    // with the field list: 0x03 with an 'M' field becomes 0x83. WriteHeader below stores it.
    const bool has_memo = std::any_of(fields_.begin(), fields_.end(),
                                      [](const FieldInfo& f) { return f.type == 'M'; });
    header_.version_byte = has_memo ? (header_.version_byte | 0x80) : (header_.version_byte & 0x7F);
  }
  path_ = path;
  mode_ = mode;
  // From here CloseNoThrow closes the descriptor, no longer the guard.
  fd_ = fd.release();
  file_id_ = FileIdOf(info);
  RegisterOpenDbf(file_id_);
  state_ = State::kBrowse;
  buffer_.clear();
  dirty_ = false;
  cache_first_ = 0;
  cache_count_ = 0;

  if (mode_ != OpenMode::kReadOnly) {
    try {
      // A writable open puts the date and version in the header and an end marker behind the last
      // counted record. If either write fails, the table is closed again before the error goes on.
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

// Posts a pending edit or append, then writes the header and syncs. An Error from these steps is
// held back until the descriptor is closed, so the table is closed even when this throws.
void DbfTable::Close() {
  if (!IsOpen()) return;
  bool failed = false;
  if (mode_ != OpenMode::kReadOnly) {
    try {
      if (state_ != State::kBrowse) Post();
      WriteHeader();
      Flush();
    } catch (const Error&) {
      failed = true;
    }
  }
  CloseNoThrow();
  if (failed) ThrowWriteFailed();
}

// Drops a pending buffer without posting it: only Close() saves an unfinished edit or append.
void DbfTable::CloseNoThrow() noexcept {
  if (fd_ < 0) return;
  if (mode_ != OpenMode::kReadOnly && dirty_) {
    // Best effort from the destructor; Close() reports failures.
    char bytes[kDbfHeaderSize];
    header_.date = DbfToday();
    EncodeDbfHeader(header_, bytes);
    WriteFully(fd_, bytes, 8, 0);
    fdatasync(fd_);
  }
  ::close(fd_);
  UnregisterOpenDbf(file_id_);
  fd_ = -1;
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

namespace {

// Folds only `name` to upper case: "date" finds a stored "DATE" or "date", but "DATE" does not
// find a stored "date".
bool SameFieldName(const std::string& stored, std::string_view name) {
  if (stored.size() != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (stored[i] != c && stored[i] != ((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c)) return false;
  }
  return true;
}

}  // namespace

DbfTable::NameKey DbfTable::MakeNameKey(std::string_view name) {
  // Two loads that overlap in the middle cover every byte of a name of up to 16 bytes.
  const char* p = name.data();
  const size_t n = name.size();
  // The size is part of the key because overlapping loads alone do not tell the length. For a name
  // of 11 bytes, head takes bytes 0 to 7 and tail bytes 3 to 10.
  NameKey key;
  key.size = n;
  if (n > 16) {
    // Not packed; FieldIndex compares such a name byte by byte.
  } else if (n >= 8) {
    std::memcpy(&key.head, p, 8);
    std::memcpy(&key.tail, p + n - 8, 8);
  } else if (n >= 4) {
    uint32_t head, tail;
    std::memcpy(&head, p, 4);
    std::memcpy(&tail, p + n - 4, 4);
    key.head = head;
    key.tail = tail;
  } else if (n > 0) {
    // First, middle and last byte cover all lengths up to 3: for 2 bytes the indexes are 0, 1, 1,
    // for 3 bytes 0, 1, 2.
    key.head = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 |
               static_cast<unsigned char>(p[n - 1]) << 16;
  }
  return key;
}

int DbfTable::FieldIndex(std::string_view name) const {
  // Callers mostly read the fields in order, by the stored (upper case) name: try the one after
  // the last found first, bytes as given.
  const size_t hint = lookup_hint_;
  // Longer names are kept out because their keys carry only the size, so two different names of 20
  // bytes would seem equal.
  if (hint < fields_.size() && name.size() <= 16 && name_keys_[hint] == MakeNameKey(name)) {
    // Wraps to 0 after the last field, so a loop that reads all fields of record after record
    // keeps hitting the hint.
    lookup_hint_ = hint + 1 == fields_.size() ? 0 : hint + 1;
    return static_cast<int>(hint);
  }
  return FieldIndexFrom(hint, name);
}

// The slower way, with case folding: the hinted field, then all from the first. Without a match it
// returns -1 and leaves the hint as it was.
int DbfTable::FieldIndexFrom(size_t hint, std::string_view name) const {
  const size_t count = fields_.size();
  if (hint < count && SameFieldName(fields_[hint].name, name)) {
    lookup_hint_ = hint + 1 == count ? 0 : hint + 1;
    return static_cast<int>(hint);
  }
  for (size_t i = 0; i < count; ++i) {
    if (SameFieldName(fields_[i].name, name)) {
      lookup_hint_ = i + 1 == count ? 0 : i + 1;
      return static_cast<int>(i);
    }
  }
  return -1;
}

namespace {

[[noreturn]] void ThrowFieldNotFound(std::string_view name) {
  throw Error("Field not found: \"" + std::string(name) + "\"");
}

}  // namespace

int DbfTable::RequireField(std::string_view name) const {
  const int index = FieldIndex(name);
  if (index < 0) [[unlikely]]
    ThrowFieldNotFound(name);
  return index;
}

// Fills the cache with the records from `recno` on, as many as fit or remain. With records of 100
// bytes a block holds 1310; from record 1001 of 1500 it reads 500.
void DbfTable::ReadBlock(int64_t recno) const {
  const int64_t record_length = header_.record_length;
  const int64_t per_block = std::max<int64_t>(1, kCacheBytes / record_length);
  const int64_t count = std::min(per_block, RecordCount() - recno + 1);
  cache_.resize(static_cast<size_t>(per_block * record_length));
  const size_t want = static_cast<size_t>(count * record_length);
  const int64_t offset = header_.header_length + (recno - 1) * record_length;
  // Another writer of a shared file may have cut it short.
  if (ReadFully(fd_, cache_.data(), want, offset) != want) throw Error("Invalid DBF file.");
  cache_first_ = recno;
  cache_count_ = count;
}

// `recno` must be within 1 and RecordCount(), which the callers check. The pointer holds only
// until another block is loaded or the table is closed. A cache_first_ of 0 means an empty cache.
const char* DbfTable::RecordBytes(int64_t recno) const {
  if (cache_first_ == 0 || recno < cache_first_ || recno >= cache_first_ + cache_count_)
      [[unlikely]] {
    ReadBlock(recno);
  }
  return cache_.data() + (recno - cache_first_) * header_.record_length;
}

// During an edit or append the buffer is read, so values given to SetField are seen before Post.
// Null means there is no current record, as in a table without active records.
const char* DbfTable::FieldRecord() const {
  if (state_ != State::kBrowse) return buffer_.data();
  return recno_ > 0 ? RecordBytes(recno_) : nullptr;
}

// Returns 0, which is no record number, when no active record is left in that direction.
int64_t DbfTable::FindActive(int64_t from, int step) const {
  for (int64_t recno = from; recno >= 1 && recno <= RecordCount(); recno += step) {
    // RecordBytes alone would load a block starting at `recno` and so read the file again at each
    // step back. With 1310 records to a block, a step to record 5000 loads 3691 to 5000.
    if (step < 0 &&
        (cache_first_ == 0 || recno < cache_first_ || recno >= cache_first_ + cache_count_)) {
      // Walking backwards: load the block that ends at this record.
      const int64_t per_block = std::max<int64_t>(1, kCacheBytes / header_.record_length);
      ReadBlock(std::max<int64_t>(1, recno - per_block + 1));
    }
    if (RecordBytes(recno)[0] != kDbfDeletedFlag) return recno;
  }
  return 0;
}

void DbfTable::First() {
  if (state_ != State::kBrowse) Post();
  recno_ = IsOpen() ? FindActive(1, 1) : 0;
  eof_ = recno_ == 0;
}

void DbfTable::Next() {
  if (state_ != State::kBrowse) Post();
  if (eof_ || !IsOpen()) return;
  const int64_t next = FindActive(recno_ + 1, 1);
  if (next == 0) {
    // recno_ stays on the last active record, so its fields can still be read at the end.
    eof_ = true;
  } else {
    recno_ = next;
  }
}

void DbfTable::Last() {
  if (state_ != State::kBrowse) Post();
  recno_ = IsOpen() ? FindActive(RecordCount(), -1) : 0;
  eof_ = recno_ == 0;
}

void DbfTable::GoTo(int64_t recno) {
  // Posting comes before the range check because a pending append adds a record: with 10 records
  // and one pending, GoTo(11) succeeds. Deleted records can be reached this way too.
  if (state_ != State::kBrowse) Post();
  if (!IsOpen() || recno < 1 || recno > RecordCount()) {
    throw Error("Record number out of range: " + std::to_string(recno));
  }
  recno_ = recno;
  eof_ = false;
}

bool DbfTable::IsDeleted(int64_t recno) const {
  if (!IsOpen() || recno < 1 || recno > RecordCount()) {
    throw Error("Record number out of range: " + std::to_string(recno));
  }
  return RecordBytes(recno)[0] == kDbfDeletedFlag;
}

std::vector<int64_t> DbfTable::ActiveRecordNumbers() const {
  std::vector<int64_t> active;
  for (int64_t recno = 1; IsOpen() && recno <= RecordCount(); ++recno) {
    if (RecordBytes(recno)[0] != kDbfDeletedFlag) active.push_back(recno);
  }
  return active;
}

FieldValue DbfTable::GetField(std::string_view name) const {
  // GetField(int) without its index check: RequireField gives a valid index.
  const FieldInfo& field = fields_[RequireField(name)];
  const char* record = FieldRecord();
  if (record == nullptr) return std::monostate();
  return DecodeField(field, std::string_view(record + field.offset, field.length));
}

FieldValue DbfTable::GetField(int index) const {
  if (index < 0 || index >= static_cast<int>(fields_.size())) {
    throw Error("Field not found: #" + std::to_string(index));
  }
  const FieldInfo& field = fields_[index];
  const char* record = FieldRecord();
  // Without a current record the value is empty, not an error.
  if (record == nullptr) return std::monostate();
  return DecodeField(field, std::string_view(record + field.offset, field.length));
}

std::string DbfTable::GetFieldText(std::string_view name) const {
  const int index = RequireField(name);
  return FieldValueText(GetField(index), fields_[index].decimals);
}

std::string DbfTable::GetFieldText(int index) const {
  // GetField checks the index, so it must run before fields_[index] is used.
  FieldValue value = GetField(index);
  return FieldValueText(value, fields_[index].decimals);
}

// Reads the stored record without moving the current one; changes still in buffer_ do not show
// here.
std::vector<FieldValue> DbfTable::ReadRecord(int64_t recno) const {
  if (!IsOpen() || recno < 1 || recno > RecordCount()) {
    throw Error("Record number out of range: " + std::to_string(recno));
  }
  const char* record = RecordBytes(recno);
  std::vector<FieldValue> values;
  values.reserve(fields_.size());
  for (const FieldInfo& field : fields_) {
    values.push_back(DecodeField(field, std::string_view(record + field.offset, field.length)));
  }
  return values;
}

std::vector<std::string> DbfTable::ReadRecordTexts(int64_t recno) const {
  std::vector<FieldValue> values = ReadRecord(recno);
  std::vector<std::string> texts;
  texts.reserve(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    texts.push_back(FieldValueText(values[i], fields_[i].decimals));
  }
  return texts;
}

void DbfTable::RequireWritable() const {
  if (!IsOpen() || mode_ == OpenMode::kReadOnly) throw Error("The table is not open for writing.");
}

void DbfTable::RequireCurrent() const {
  if (recno_ < 1) throw Error("The table has no current record.");
}

// Nothing reaches the file before Post. The blanks make a usable record at once: a space in byte 0
// marks it as active, and fields never set stay blank.
void DbfTable::Append() {
  RequireWritable();
  if (state_ != State::kBrowse) Post();
  buffer_.assign(header_.record_length, ' ');
  state_ = State::kAppend;
}

void DbfTable::Edit() {
  RequireWritable();
  // A second Edit keeps the changes made so far, and during an append it goes on with the new
  // record.
  if (state_ != State::kBrowse) return;
  RequireCurrent();
  buffer_.assign(header_.record_length, ' ');
  const int64_t offset = header_.header_length + (recno_ - 1) * header_.record_length;
  // Read from the file and not from the cache, whose copy may be older than what another writer of
  // a shared table has stored. Post writes the whole record back, so old bytes would undo that
  // change.
  if (ReadFully(fd_, buffer_.data(), buffer_.size(), offset) != buffer_.size()) {
    throw Error("Invalid DBF file.");
  }
  state_ = State::kEdit;
}

void DbfTable::SetField(std::string_view name, const FieldValue& value) {
  SetField(RequireField(name), value);
}

void DbfTable::SetField(int index, const FieldValue& value) {
  if (index < 0 || index >= static_cast<int>(fields_.size())) {
    throw Error("Field not found: #" + std::to_string(index));
  }
  if (state_ == State::kBrowse) throw Error("The table is not in edit or append mode.");
  const FieldInfo& field = fields_[index];
  EncodeField(field, value, buffer_.data() + field.offset);
}

void DbfTable::Post() {
  if (state_ == State::kAppend) {
    state_ = State::kBrowse;  // a failed append is not part of the table
    AppendRecords(buffer_.data(), 1);
    // Record numbers start at 1, so the new count is the new record's number.
    recno_ = RecordCount();
    eof_ = false;
  } else if (state_ == State::kEdit) {
    const int64_t offset = header_.header_length + (recno_ - 1) * header_.record_length;
    // If this throws, the state is still kEdit and the buffer is intact, so the edit can be posted
    // again or cancelled.
    WriteAt(buffer_.data(), buffer_.size(), offset);
    // The cached copy must follow the file, or later reads would show the old values. An empty
    // cache has a count of 0 and fails the test.
    if (recno_ >= cache_first_ && recno_ < cache_first_ + cache_count_) {
      std::memcpy(cache_.data() + (recno_ - cache_first_) * header_.record_length, buffer_.data(),
                  buffer_.size());
    }
    state_ = State::kBrowse;
    SyncIfWanted();
  }
  buffer_.clear();
}

// recno_ is not touched by Append, so cancelling one returns to the record that was current
// before.
void DbfTable::Cancel() {
  state_ = State::kBrowse;
  buffer_.clear();
}

// Writes the records over the old end marker with a new marker behind them, and only then the
// header. Until the header is written, its count covers just the earlier records.
void DbfTable::AppendRecords(const char* records, int64_t count) {
  const uint32_t old_count = header_.record_count;
  // The header's record count has 32 bits and must not wrap round.
  if (count > std::numeric_limits<uint32_t>::max() - int64_t{old_count}) ThrowWriteFailed();
  const int64_t record_length = header_.record_length;
  // With a header of 97 bytes and 10 records of 14, the new one starts at byte 237, where the old
  // end marker stands.
  const int64_t end = header_.header_length + int64_t{old_count} * record_length;
  std::string bytes(records, static_cast<size_t>(count * record_length));
  bytes.push_back(kDbfEndMarker);
  bool ok = WriteFully(fd_, bytes.data(), bytes.size(), end);
  if (ok) {
    dirty_ = true;
    header_.record_count = old_count + static_cast<uint32_t>(count);
    header_.date = DbfToday();
    char header_bytes[kDbfHeaderSize];
    EncodeDbfHeader(header_, header_bytes);
    // One sync covers both records and header. With sync_each_post_ off, dirty_ stays set and
    // leaves the sync to Flush or Close.
    ok = WriteFully(fd_, header_bytes, 8, 0) && (!sync_each_post_ || fdatasync(fd_) == 0);
    if (ok && sync_each_post_) dirty_ = false;
  }
  if (!ok) {
    // Put the table back as it was: earlier records, then the end marker.
    header_.record_count = old_count;
    char header_bytes[kDbfHeaderSize];
    EncodeDbfHeader(header_, header_bytes);
    if (ftruncate(fd_, static_cast<off_t>(end)) == 0) {
      WriteFully(fd_, &kDbfEndMarker, 1, end);
    }
    WriteFully(fd_, header_bytes, 8, 0);
    dirty_ = false;  // a failed flush is reported, not retried
    ThrowWriteFailed();
  }
}

// Only sets the flag in byte 0: the record keeps its place, and the numbers of the others and the
// record count do not change.
void DbfTable::Delete() {
  RequireWritable();
  // Pending changes are dropped, not posted.
  if (state_ != State::kBrowse) Cancel();
  RequireCurrent();
  const int64_t offset = header_.header_length + (recno_ - 1) * header_.record_length;
  WriteAt(&kDbfDeletedFlag, 1, offset);
  if (recno_ >= cache_first_ && recno_ < cache_first_ + cache_count_) {
    cache_[(recno_ - cache_first_) * header_.record_length] = kDbfDeletedFlag;
  }
  SyncIfWanted();
  // Moves to the next active record, or else to the one before with eof_ set. Deleting record 3 of
  // 3 leaves record 2 current at the end; deleting the only active one leaves recno_ at 0.
  const int64_t next = FindActive(recno_ + 1, 1);
  if (next != 0) {
    recno_ = next;
    eof_ = false;
  } else {
    recno_ = FindActive(recno_ - 1, -1);
    eof_ = true;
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
  // Set before the write, since a failed one may still have changed part of the file.
  dirty_ = true;
  if (!WriteFully(fd_, data, size, offset)) ThrowWriteFailed();
}

void DbfTable::SyncIfWanted() {
  if (sync_each_post_) Flush();
}

void DbfTable::Flush() {
  if (!IsOpen() || !dirty_) return;
  dirty_ = false;  // a failed flush is reported, not retried
  if (fdatasync(fd_) != 0) ThrowWriteFailed();
}

// Copies only active records, so they are numbered without gaps in the target. The source is left
// at its end. A `path` that names the source itself is refused, because its file is registered as
// open.
void DbfTable::Copy(DbfTable& source, const std::string& path) {
  if (!source.IsOpen()) throw Error("The table is not open.");
  if (source.state_ != State::kBrowse) source.Post();
  CreateWithFields(path, 3, 0, source.fields_);
  DbfTable target;
  target.Open(path, OpenMode::kShared);
  // Leaves a single sync to Close instead of one for each block.
  target.set_sync_each_post(false);

  const int64_t record_length = target.header_.record_length;
  const int64_t per_block = std::max<int64_t>(1, kCacheBytes / record_length);
  std::string block;
  block.reserve(static_cast<size_t>(per_block * record_length));
  // Reused for each record. Its byte 0 stays a space, so each copy is active; the fields are
  // placed by the target's own offsets.
  std::string record(static_cast<size_t>(record_length), ' ');
  for (source.First(); !source.Eof(); source.Next()) {
    const char* from = source.RecordBytes(source.recno_);
    for (size_t i = 0; i < source.fields_.size(); ++i) {
      CopyFieldBytes(source.fields_[i], from + source.fields_[i].offset,
                     record.data() + target.fields_[i].offset);
    }
    block += record;
    // Full blocks are appended at once to save writes: for records of 14 bytes that is 9362
    // records. The rest follows after the loop.
    if (static_cast<int64_t>(block.size()) >= per_block * record_length) {
      target.AppendRecords(block.data(), per_block);
      block.clear();
    }
  }
  if (!block.empty()) {
    target.AppendRecords(block.data(), static_cast<int64_t>(block.size()) / record_length);
  }
  // Closed here and not by the destructor, which would not report a failed write.
  target.Close();
}

}  // namespace ionlog

// Reading a table: field lookup by name, the block cache, navigation over active records and
// the fields of the current record.

#include <algorithm>
#include <cstring>

#include "dbf/dbf_errors.h"
#include "dbf/dbf_table.h"
#include "platform/error.h"

namespace ionlog {

namespace {

// Only `name` is folded to upper case, and only a to z: "qty" finds a stored "QTY", but "QTY" does
// not find a stored "qty".
bool SameFieldName(const std::string& stored, std::string_view name) {
  if (stored.size() != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (stored[i] != c && stored[i] != ((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c)) return false;
  }
  return true;
}

}  // namespace

// Packs the bytes as given, without folding case, so equal keys mean equal bytes for names of up
// to 16 bytes.
DbfTable::NameKey DbfTable::MakeNameKey(std::string_view name) {
  // Two loads that overlap in the middle cover every byte of a name of up to 16 bytes.
  const char* p = name.data();
  const size_t n = name.size();
  NameKey key;
  key.size = n;
  if (n > 16) {
    // Not packed; FieldIndex compares such a name byte by byte.
  } else if (n >= 8) {
    // A 10-byte name puts bytes 0 to 7 in head and 2 to 9 in tail.
    std::memcpy(&key.head, p, 8);
    std::memcpy(&key.tail, p + n - 8, 8);
  } else if (n >= 4) {
    uint32_t head, tail;
    // "AMOUNT" gives "AMOU" and "OUNT".
    std::memcpy(&head, p, 4);
    std::memcpy(&tail, p + n - 4, 4);
    key.head = head;
    key.tail = tail;
  } else if (n > 0) {
    // First, middle and last byte cover every name of 1 to 3 bytes: "QTY" packs Q, T, Y; "ID"
    // packs I, D, D. The size in the key keeps names of different lengths apart.
    key.head = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 |
               static_cast<unsigned char>(p[n - 1]) << 16;
  }
  return key;
}

int DbfTable::FieldIndex(std::string_view name) const {
  // Callers mostly read the fields in order, by the stored (upper case) name: try the one after
  // the last found first, bytes as given.
  const size_t hint = lookup_hint_;
  // The size test is needed because a key for more than 16 bytes holds only the size, so two long
  // names of equal length would match.
  if (hint < fields_.size() && name.size() <= 16 && name_keys_[hint] == MakeNameKey(name)) {
    // Wraps to 0 after the last field, ready for the same fields of the next record.
    lookup_hint_ = hint + 1 == fields_.size() ? 0 : hint + 1;
    return static_cast<int>(hint);
  }
  return FieldIndexFrom(hint, name);
}

int DbfTable::FieldIndexFrom(size_t hint, std::string_view name) const {
  const size_t count = fields_.size();
  // The hinted field gets a second try, now with case folded and at any length, before the search
  // from the start.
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
  // A miss leaves the hint where it was.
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

// Loads the block that starts at `recno`, which must lie between 1 and RecordCount(). It
// overwrites the cache, so pointers and views from earlier reads no longer hold their records.
void DbfTable::ReadBlock(int64_t recno) const {
  const int64_t record_length = header_.record_length;
  // Whole records only: 131072 bytes hold 8192 records of 16 bytes.
  const int64_t per_block = std::max<int64_t>(1, kCacheBytes / record_length);
  // Cut at the table's end: from record 8193 of 10000, 1808 are read. A record appended later thus
  // lies outside the cached range and is loaded when asked for.
  const int64_t count = std::min(per_block, RecordCount() - recno + 1);
  cache_.resize(static_cast<size_t>(per_block * record_length));
  const size_t want = static_cast<size_t>(count * record_length);
  const int64_t offset = header_.header_length + (recno - 1) * record_length;
  // Another writer of a shared file may have cut it short.
  if (ReadAt(cache_.data(), want, offset) != want) ThrowInvalidDbf();
  cache_first_ = recno;
  cache_count_ = count;
}

// Does not check `recno` against the table; callers do that first. The pointer holds until another
// block is loaded.
const char* DbfTable::RecordBytes(int64_t recno) const {
  if (cache_first_ == 0 || recno < cache_first_ || recno >= cache_first_ + cache_count_)
      [[unlikely]] {
    ReadBlock(recno);
  }
  return cache_.data() + (recno - cache_first_) * header_.record_length;
}

const char* DbfTable::FieldRecord() const {
  // While editing or appending, fields come from the buffer, so values show as soon as they are
  // set, before Post().
  if (state_ != State::kBrowse) return buffer_.data();
  return recno_ > 0 ? RecordBytes(recno_) : nullptr;
}

// Returns the first record not marked deleted, from `from` on in steps of `step`, or 0. A start
// outside the table, such as one past the last record or 0 in an empty table, also gives 0.
int64_t DbfTable::FindActive(int64_t from, int step) const {
  for (int64_t recno = from; recno >= 1 && recno <= RecordCount(); recno += step) {
    if (step < 0 &&
        (cache_first_ == 0 || recno < cache_first_ || recno >= cache_first_ + cache_count_)) {
      // Walking backwards: load the block that ends at this record.
      const int64_t per_block = std::max<int64_t>(1, kCacheBytes / header_.record_length);
      // With 8192 records to a block, a miss at record 10000 loads 1809 to 10000. RecordBytes
      // alone would load from 10000 onwards, and every step back would miss again.
      ReadBlock(std::max<int64_t>(1, recno - per_block + 1));
    }
    if (RecordBytes(recno)[0] != kDbfDeletedFlag) return recno;
  }
  return 0;
}

void DbfTable::First() {
  // Posting comes first, so a record just appended is part of the search.
  if (state_ != State::kBrowse) Post();
  recno_ = IsOpen() ? FindActive(1, 1) : 0;
  eof_ = recno_ == 0;
}

void DbfTable::Next() {
  if (state_ != State::kBrowse) Post();
  // Once Eof is set, further calls change nothing, and recno_ stays on the last record reached.
  if (eof_ || !IsOpen()) return;
  const int64_t next = FindActive(recno_ + 1, 1);
  if (next == 0) {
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
  // Posted before the range check, so the number of a record being appended is already valid here.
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

std::string_view DbfTable::StoredRecord(int64_t recno) const {
  if (!IsOpen() || recno < 1 || recno > RecordCount()) [[unlikely]] {
    throw Error("Record number out of range: " + std::to_string(recno));
  }
  return std::string_view(RecordBytes(recno), header_.record_length);
}

void DbfTable::ReadStoredRecords(int64_t first, int64_t count, char* into) const {
  // With 10 records and first = 8, count may be at most 3. A count of 0 passes for first up to 11,
  // one past the end.
  if (!IsOpen() || first < 1 || count < 0 || count > RecordCount() - first + 1) {
    throw Error("Record number out of range: " + std::to_string(first));
  }
  const int64_t record_length = header_.record_length;
  const size_t want = static_cast<size_t>(count * record_length);
  // Another writer of a shared file may have cut it short.
  if (ReadAt(into, want, header_.header_length + (first - 1) * record_length) != want) {
    ThrowInvalidDbf();
  }
}

std::vector<int64_t> DbfTable::ActiveRecordNumbers() const {
  std::vector<int64_t> active;
  // Going upwards, RecordBytes loads a block only when the walk leaves the one before. A closed
  // table gives an empty list.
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
  // No current record reads as no value, not as an error.
  if (record == nullptr) return std::monostate();
  return DecodeField(field, std::string_view(record + field.offset, field.length));
}

std::string_view DbfTable::CurrentRecordBytes() const {
  const char* record = FieldRecord();
  if (record == nullptr) return std::string_view();
  return std::string_view(record, header_.record_length);
}

std::string DbfTable::GetFieldText(std::string_view name) const {
  const int index = RequireField(name);
  return FieldValueText(GetField(index), fields_[index].decimals);
}

std::string DbfTable::GetFieldText(int index) const {
  // Must come before fields_[index] below, because GetField is what checks the index.
  FieldValue value = GetField(index);
  return FieldValueText(value, fields_[index].decimals);
}

std::vector<FieldValue> DbfTable::ReadRecord(int64_t recno) const {
  if (!IsOpen() || recno < 1 || recno > RecordCount()) {
    throw Error("Record number out of range: " + std::to_string(recno));
  }
  // Always the stored record: unlike GetField, this does not see values set but not yet posted.
  // One pointer serves all fields, as nothing in the loop loads another block.
  const char* record = RecordBytes(recno);
  std::vector<FieldValue> values;
  values.reserve(fields_.size());
  for (const FieldInfo& field : fields_) {
    values.push_back(DecodeField(field, std::string_view(record + field.offset, field.length)));
  }
  return values;
}

const char* DbfTable::FieldsRecord(int64_t recno, std::span<const int> indexes) const {
  if (!IsOpen() || recno < 1 || recno > RecordCount()) {
    throw Error("Record number out of range: " + std::to_string(recno));
  }
  // All indexes are checked before anything is read, so callers may use them unchecked, and a bad
  // one throws before their output is touched.
  for (const int index : indexes) {
    if (index < 0 || index >= static_cast<int>(fields_.size())) {
      throw Error("Field not found: #" + std::to_string(index));
    }
  }
  return RecordBytes(recno);
}

void DbfTable::ReadFields(int64_t recno, std::span<const int> indexes,
                          std::vector<FieldValue>& values) const {
  const char* record = FieldsRecord(recno, indexes);
  // Resizing keeps the vector's capacity, so repeated calls with the same indexes need no new
  // array.
  values.resize(indexes.size());
  for (size_t i = 0; i < indexes.size(); ++i) {
    const FieldInfo& field = fields_[static_cast<size_t>(indexes[i])];
    values[i] = DecodeField(field, std::string_view(record + field.offset, field.length));
  }
}

void DbfTable::ReadFieldBytes(int64_t recno, std::span<const int> indexes,
                              std::vector<std::string_view>& bytes) const {
  const char* record = FieldsRecord(recno, indexes);
  bytes.resize(indexes.size());
  for (size_t i = 0; i < indexes.size(); ++i) {
    const FieldInfo& field = fields_[static_cast<size_t>(indexes[i])];
    // Points into the cache without copying, so loading another block changes what the view shows.
    bytes[i] = std::string_view(record + field.offset, field.length);
  }
}

std::vector<std::string> DbfTable::ReadRecordTexts(int64_t recno) const {
  std::vector<FieldValue> values = ReadRecord(recno);
  std::vector<std::string> texts;
  texts.reserve(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    // Values come in field order, so index i also finds the decimal count.
    texts.push_back(FieldValueText(values[i], fields_[i].decimals));
  }
  return texts;
}

}  // namespace ionlog

#pragma once

// The dBase table layer: one object per table file (.dbf, dBase III+ layout). Reads never
// trust the header: every length, count and offset is checked against the others and against
// the file size before a byte is used. Failures throw ionlog::Error with the user's message.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dbf/dbf_field.h"
#include "dbf/dbf_header.h"
#include "dbf/dbf_registry.h"
#include "platform/file.h"
#include "platform/progress.h"

namespace ionlog {

enum class OpenMode {
  kExclusive,  // read and write; other processes may read but not open it for writing
  kShared,     // read and write; others may open it shared as well
  kReadOnly,   // read only, no lock taken, nothing is ever written (checking tools)
};

class DbfTable {
 public:
  DbfTable();
  ~DbfTable();  // closes the table, swallowing errors; call Close() to see them
  DbfTable(const DbfTable&) = delete;
  DbfTable& operator=(const DbfTable&) = delete;

  // Makes a new, empty table file at `path` (replacing an existing file) and leaves it closed.
  // Level 4 stores `language_byte`, level 3 stores 0. Refuses with "Unable to open file "%s""
  // a file that any table of this process holds open or another process holds locked.
  static void Create(const std::string& path, int level, uint8_t language_byte,
                     const std::vector<FieldDef>& fields);

  // Called with the fields of a file being opened, once its header has been read and checked and
  // before anything is written to it: throwing refuses the file, which is left as it was and
  // released.
  using FieldsCheck = std::function<void(const std::vector<FieldInfo>&)>;
  void Open(const std::string& path, OpenMode mode, const FieldsCheck& check = {});
  // Writes the header (date, record count) back, flushes and releases the file.
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }

  const std::string& path() const { return path_; }
  // 4 for a dBase III+/IV family file with a language byte other than 0, else 3.
  int level() const { return level_; }
  uint8_t language_byte() const { return header_.language_byte; }
  uint8_t version_byte() const { return header_.version_byte; }
  const DbfHeader& header() const { return header_; }
  const std::vector<FieldInfo>& fields() const { return fields_; }
  int FieldIndex(std::string_view name) const;  // -1 when missing; names compare without case
  bool HasField(std::string_view name) const { return FieldIndex(name) >= 0; }

  // Records in the file, records marked deleted included.
  int64_t RecordCount() const { return static_cast<int64_t>(header_.record_count); }

  // Navigation over active records (records marked deleted are skipped). Eof() is true once
  // Next() has passed the last active record, or when there is none; the current record then
  // stays where it was (0 when there is none).
  void First();
  void Next();
  void Last();
  bool Eof() const { return eof_; }
  int64_t RecNo() const { return recno_; }  // 1-based; 0 when there is no current record
  // Makes any record current, deleted or not (for the grid). Throws when out of range.
  void GoTo(int64_t recno);

  bool IsDeleted(int64_t recno) const;  // throws when out of range
  // The stored bytes of record `recno` (the deletion flag, then every field at its offset): a
  // view into the block cache, valid until the table next reads or changes, so that a walk
  // over many records reads them as they lie. Throws when out of range.
  std::string_view StoredRecord(int64_t recno) const;
  // The stored bytes of the `count` records from `first` on, straight from the file into `into`
  // (which holds them), past the block cache: the reading threads of a walk may call it, several
  // at once, while no one else uses the table (DbfReadAhead, WalkRecordsInParts). Throws when out
  // of range or cut short.
  void ReadStoredRecords(int64_t first, int64_t count, char* into) const;
  // Record numbers of all active records in file order (read in blocks).
  std::vector<int64_t> ActiveRecordNumbers() const;

  // Fields of the current record; with no current record every field has no value.
  // A name the table does not have throws "Field not found: "NAME"".
  FieldValue GetField(std::string_view name) const;
  FieldValue GetField(int index) const;
  // Text form: text as read, whole numbers as plain digits, fractions with their decimal count
  // and ".", no value as "".
  std::string GetFieldText(std::string_view name) const;
  std::string GetFieldText(int index) const;
  // The stored bytes of the current record (the deletion flag, then every field at its offset),
  // or "" when there is none: with FieldText, a walk over many records reads texts without
  // allocating.
  std::string_view CurrentRecordBytes() const;
  // All fields of record `recno` in one read, in field order.
  std::vector<FieldValue> ReadRecord(int64_t recno) const;
  std::vector<std::string> ReadRecordTexts(int64_t recno) const;
  // Only the fields `indexes` of record `recno`, in that order, into `values` (which a caller
  // walking many records reuses): a walk that needs a few fields decodes no others.
  void ReadFields(int64_t recno, std::span<const int> indexes,
                  std::vector<FieldValue>& values) const;
  // The same as the fields' stored bytes, undecoded (DecodeField and StoredText read them):
  // views into the table's block cache, valid until the table next reads or changes.
  void ReadFieldBytes(int64_t recno, std::span<const int> indexes,
                      std::vector<std::string_view>& bytes) const;

  // Append() starts a blank record, Edit() re-reads the current one from the file; fields are
  // then set by name and Post() writes the record (an appended record becomes current).
  void Append();
  void Edit();
  void SetField(std::string_view name, const FieldValue& value);
  void SetField(int index, const FieldValue& value);
  void Post();
  void Cancel();
  bool IsEditing() const { return state_ != State::kBrowse; }

  // Marks the current record deleted and moves to the next active record (or the previous one
  // when it was the last).
  void Delete();

  // A posted new record, an edit and a delete are flushed to the disk before the call returns.
  // Bulk work turns that off, then calls Flush() once at the end.
  void set_sync_each_post(bool on) { sync_each_post_ = on; }
  bool sync_each_post() const { return sync_each_post_; }
  void Flush();

  // Writes a level-3 table at `path` with the descriptors of `source` and its active records,
  // telling `progress` of the records walked (a stop throws Cancelled, the copy half made).
  // The source is left on Eof.
  static void Copy(DbfTable& source, const std::string& path,
                   const ProgressCallback& progress = {});

 private:
  enum class State { kBrowse, kAppend, kEdit };

  // Bytes of whole records read at once into the block cache.
  static constexpr size_t kCacheBytes = 128 * 1024;
  // Bytes of whole records a copy writes at once.
  static constexpr size_t kCopyBlockBytes = 1024 * 1024;

  // Makes the file of a new table with these descriptors (their offsets are set here).
  static void CreateWithFields(const std::string& path, int level, uint8_t language_byte,
                               std::vector<FieldInfo> fields);

  // A field name packed for a compare without a loop: its size and up to 16 of its bytes.
  struct NameKey {
    size_t size = 0;
    uint64_t head = 0;
    uint64_t tail = 0;
    bool operator==(const NameKey&) const = default;
  };
  static NameKey MakeNameKey(std::string_view name);

  // Up to `size` bytes at `offset` (fewer only at the end); "Invalid DBF file." on a read error.
  size_t ReadAt(void* data, size_t size, int64_t offset) const;
  const char* RecordBytes(int64_t recno) const;  // through the block cache
  // Record `recno` for a read of the fields `indexes`; throws when either is out of range.
  const char* FieldsRecord(int64_t recno, std::span<const int> indexes) const;
  // Bytes of the record the fields are read from: the edit buffer, the current record, or
  // nullptr when there is none.
  const char* FieldRecord() const;
  int FieldIndexFrom(size_t first, std::string_view name) const;  // the search after the hint
  void ReadBlock(int64_t recno) const;
  int64_t FindActive(int64_t from, int step) const;
  void AppendRecords(const char* records, int64_t count);
  // The same for records followed by one byte of room, where the end marker is put, so that
  // they go to the file as they are, with one write.
  void AppendRecordsInPlace(char* records, int64_t count);
  void WriteHeader();
  void WriteAt(const void* data, size_t size, int64_t offset);
  void SyncIfWanted();
  void RequireCurrent() const;
  void RequireWritable() const;
  int RequireField(std::string_view name) const;
  void CloseNoThrow() noexcept;

  std::string path_;
  mutable File file_;  // reads through a const table still record the system's last error
  OpenMode mode_ = OpenMode::kExclusive;
  DbfHeader header_;
  std::vector<FieldInfo> fields_;
  std::vector<NameKey> name_keys_;  // of fields_, for FieldIndex
  int level_ = 3;
  int64_t recno_ = 0;
  bool eof_ = true;
  State state_ = State::kBrowse;
  std::string buffer_;  // record being appended or edited
  bool sync_each_post_ = true;
  bool dirty_ = false;  // written since the last flush
  FileId file_id_;

  // Block cache of whole records, so that walking a table is not a system call per record.
  mutable std::vector<char> cache_;
  mutable int64_t cache_first_ = 0;  // record number of the first cached record, 0 when empty
  mutable int64_t cache_count_ = 0;
  mutable size_t lookup_hint_ = 0;  // field index to try first in FieldIndex
};

}  // namespace ionlog

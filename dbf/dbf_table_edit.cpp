// Changing a table: appending, editing and deleting records.

#include <cstring>

#include "dbf/dbf_errors.h"
#include "dbf/dbf_table.h"
#include "platform/error.h"

namespace ionlog {

void DbfTable::RequireWritable() const {
  if (!IsOpen() || mode_ == OpenMode::kReadOnly) throw Error("The table is not open for writing.");
}

void DbfTable::RequireCurrent() const {
  if (recno_ < 1) throw Error("The table has no current record.");
}

void DbfTable::Append() {
  RequireWritable();
  if (state_ != State::kBrowse) Post();
  // The blank also covers byte 0, so the new record starts out not deleted. recno_ stays on the
  // old record until Post().
  buffer_.assign(header_.record_length, ' ');
  state_ = State::kAppend;
}

void DbfTable::Edit() {
  RequireWritable();
  // A second Edit(), or one during an append, keeps the buffer and the values already set in it.
  if (state_ != State::kBrowse) return;
  RequireCurrent();
  buffer_.assign(header_.record_length, ' ');
  const int64_t offset = header_.header_length + (recno_ - 1) * header_.record_length;
  if (ReadAt(buffer_.data(), buffer_.size(), offset) != buffer_.size()) {
    ThrowInvalidDbf();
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
  // The offset already counts the deletion flag, so it applies to the buffer directly.
  EncodeField(field, value, buffer_.data() + field.offset);
}

void DbfTable::Post() {
  if (state_ == State::kAppend) {
    state_ = State::kBrowse;  // a failed append is not part of the table
    AppendRecords(buffer_.data(), 1);
    // An appended record is the last one, so its number is the new count.
    recno_ = RecordCount();
    eof_ = false;
  } else if (state_ == State::kEdit) {
    const int64_t offset = header_.header_length + (recno_ - 1) * header_.record_length;
    // If this write throws, state_ stays kEdit and the buffer keeps its values.
    WriteAt(buffer_.data(), buffer_.size(), offset);
    // The cached copy must follow the file, or later reads would show the old values. With 16-byte
    // records cached from 101 on, record 103 is copied to byte 32.
    if (recno_ >= cache_first_ && recno_ < cache_first_ + cache_count_) {
      std::memcpy(cache_.data() + (recno_ - cache_first_) * header_.record_length, buffer_.data(),
                  buffer_.size());
    }
    state_ = State::kBrowse;
    SyncIfWanted();
  }
  buffer_.clear();
}

void DbfTable::Cancel() {
  state_ = State::kBrowse;
  buffer_.clear();
}

void DbfTable::Delete() {
  RequireWritable();
  // Pending changes are dropped, not posted; recno_ still names the record that was current before
  // them, and that one is deleted.
  if (state_ != State::kBrowse) Cancel();
  RequireCurrent();
  const int64_t offset = header_.header_length + (recno_ - 1) * header_.record_length;
  WriteAt(&kDbfDeletedFlag, 1, offset);
  if (recno_ >= cache_first_ && recno_ < cache_first_ + cache_count_) {
    cache_[(recno_ - cache_first_) * header_.record_length] = kDbfDeletedFlag;
  }
  SyncIfWanted();
  // Deleting record 5 of 5 with record 4 active leaves recno_ at 4 with Eof set; if no active
  // record is left, recno_ becomes 0.
  const int64_t next = FindActive(recno_ + 1, 1);
  if (next != 0) {
    recno_ = next;
    eof_ = false;
  } else {
    recno_ = FindActive(recno_ - 1, -1);
    eof_ = true;
  }
}

}  // namespace ionlog

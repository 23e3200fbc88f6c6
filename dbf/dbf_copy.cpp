#include "dbf/dbf_copy.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "dbf/dbf_code_page.h"
#include "dbf/dbf_errors.h"
#include "platform/atomic_file.h"
#include "platform/error.h"

namespace ionlog {

void DbfTable::Copy(DbfTable& source, const std::string& path, const ProgressCallback& progress) {
  if (!source.IsOpen()) throw Error("The table is not open.");
  if (source.state_ != State::kBrowse) source.Post();
  CreateWithFields(path, 3, 0, source.fields_);
  DbfTable target;
  target.Open(path, OpenMode::kShared);
  target.set_sync_each_post(false);

  const int64_t record_length = target.header_.record_length;
  const int64_t per_block = std::max<int64_t>(1, kCopyBlockBytes / record_length);
  // Records are put together in place, with room for the end marker after the last one, and
  // each block goes to the file with one write.
  std::vector<char> block(static_cast<size_t>(per_block * record_length) + 1);
  // When the source's fields lie where the copy's do, a record without a NUL byte is copied
  // whole and only its numeric and memo fields are looked at one by one; text of any other kind
  // is copied as it is unless it holds a NUL byte (CopyFieldBytes).
  bool same_layout = source.header_.record_length == record_length;
  std::vector<size_t> checked;
  for (size_t i = 0; i < source.fields_.size(); ++i) {
    same_layout = same_layout && source.fields_[i].offset == target.fields_[i].offset;
    if (IsNumericField(source.fields_[i]) || source.fields_[i].type == 'M') checked.push_back(i);
  }
  ProgressReporter reporter(&progress, source.RecordCount());
  int64_t in_block = 0;
  for (source.First(); !source.Eof(); source.Next()) {
    reporter.Step(source.recno_);
    const char* from = source.RecordBytes(source.recno_);
    char* to = block.data() + in_block * record_length;
    if (same_layout && std::memchr(from, '\0', static_cast<size_t>(record_length)) == nullptr) {
      std::memcpy(to, from, static_cast<size_t>(record_length));
      for (size_t i : checked) {
        const int offset = source.fields_[i].offset;
        CopyFieldBytes(source.fields_[i], from + offset, to + offset);
      }
    } else {
      for (size_t i = 0; i < source.fields_.size(); ++i) {
        CopyFieldBytes(source.fields_[i], from + source.fields_[i].offset,
                       to + target.fields_[i].offset);
      }
    }
    to[0] = ' ';  // not deleted
    if (++in_block == per_block) {
      target.AppendRecordsInPlace(block.data(), in_block);
      in_block = 0;
    }
  }
  if (in_block > 0) target.AppendRecordsInPlace(block.data(), in_block);
  target.Close();
  reporter.Finish();
}

void CopyTableFile(DbfTable& source, const std::string& target, const ProgressCallback& progress) {
  ReplacingFile file(target);
  ThrowIfReplaceFailed(target, file.failure());
  const std::string& temp = file.LendPath();
  try {
    DbfTable::Copy(source, temp, progress);
    bool claimed = false;
    const std::optional<ReplaceFailure> failure = file.Commit([&] {
      // Creating an empty table at the target claims it the way New does: the table layer
      // refuses a file held open before anything is written to it.
      DbfTable::Create(target, 3, 0, {FieldDef{"N", FieldKind::kNumber, 1, std::nullopt}});
      claimed = true;
    });
    if (failure && claimed) RemoveFileQuietly(target);  // the empty placeholder made just above
    ThrowIfReplaceFailed(target, failure);
    WriteUtf8CodePageFile(target);
  } catch (const Error& error) {
    // The temporary name is nobody's choice: a message that names it (a folder that does not
    // exist, say) names the target instead.
    std::string message = error.what();
    const size_t at = message.find(temp);
    if (at == std::string::npos) throw;
    message.replace(at, temp.size(), target);
    throw Error(message, error.cause());
  }
}

}  // namespace ionlog

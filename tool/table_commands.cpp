// Table commands: info, dump and copy of dBase table files. info and dump open the file read
// only, so that checking a file never changes it (not even its header date).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/dbf_copy.h"
#include "dbf/dbf_errors.h"
#include "dbf/dbf_table.h"
#include "log/export/chunked_text.h"
#include "platform/error.h"
#include "platform/file.h"
#include "tool/commands.h"

namespace ionlog::tool {
namespace {

// A wrong count of arguments for a command that takes exactly the `names` given.
int WrongArgumentCount(const std::vector<std::string>& args,
                       std::initializer_list<std::string_view> names, std::string_view usage) {
  if (args.size() < names.size()) {
    return UsageError(MissingArgument(names.begin()[args.size()]), {usage});
  }
  const std::string& extra = args[names.size()];
  return UsageError(extra.starts_with("-") ? UnknownOption(extra) : UnexpectedArgument(extra),
                    {usage});
}

int Fail(const Error& error) { return ReportFailure(error); }

// Puts `text` at `out` and returns the end of it. Field texts are short: moves of a fixed size (two
// overlapping ones for any size between two powers of two) beat a call to memcpy per field. Reads
// only the bytes of `text`.
inline char* PutText(char* out, std::string_view text) {
  const char* from = text.data();
  size_t size = text.size();
  if (size >= 16) {
    for (; size > 32; size -= 16, from += 16, out += 16) std::memcpy(out, from, 16);
    std::memcpy(out, from, 16);
    std::memcpy(out + size - 16, from + size - 16, 16);
  } else if (size >= 8) {
    std::memcpy(out, from, 8);
    std::memcpy(out + size - 8, from + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(out, from, 4);
    std::memcpy(out + size - 4, from + size - 4, 4);
  } else if (size > 0) {
    out[0] = from[0];
    out[size / 2] = from[size / 2];
    out[size - 1] = from[size - 1];
  }
  return out + size;
}

}  // namespace

int RunInfo(const std::vector<std::string>& args) {
  if (args.size() != 1) return WrongArgumentCount(args, {"TABLE"}, "info TABLE");
  try {
    DbfTable table;
    table.Open(args[0], OpenMode::kReadOnly);
    const DbfHeader& header = table.header();
    std::printf("version byte: 0x%02X\n", header.version_byte);
    std::printf("level: %d\n", table.level());
    std::printf("language byte: 0x%02X\n", header.language_byte);
    std::printf("header date: %04d-%02d-%02d\n", header.date.year, header.date.month,
                header.date.day);
    std::printf("record count: %lld\n", static_cast<long long>(table.RecordCount()));
    std::printf("header length: %d\n", header.header_length);
    std::printf("record length: %d\n", header.record_length);
    for (const FieldInfo& field : table.fields()) {
      std::printf("field: %s %c %d %d\n", field.name.c_str(), field.type, field.length,
                  field.decimals);
    }
  } catch (const Error& error) {
    return Fail(error);
  }
  return kExitOk;
}

int RunDump(const std::vector<std::string>& args) {
  if (args.size() != 1) return WrongArgumentCount(args, {"TABLE"}, "dump TABLE");
  try {
    DbfTable table;
    table.Open(args[0], OpenMode::kReadOnly);
    File out = File::StandardOutput();
    const auto write = [&out](std::string_view piece) {
      if (out.Write(piece) != piece.size()) ThrowWriteFailed();
    };
    const std::vector<FieldInfo>& fields = table.fields();
    std::string names;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) names.push_back('\t');
      names.append(fields[i].name);
    }
    names.push_back('\n');
    write(names);
    // Lines are built in place in one buffer that holds a piece and the longest line a record can
    // make; each full piece goes out with one write, so memory stays flat however large the table.
    size_t longest_line = fields.size();  // the tabs and the line's end
    for (const FieldInfo& field : fields) {
      longest_line += std::max(static_cast<size_t>(field.length), sizeof(FieldTextBuffer::bytes));
    }
    std::vector<char> lines(kTextChunkBytes + longest_line);
    char* const begin = lines.data();
    char* const full = begin + kTextChunkBytes;
    char* end = begin;
    FieldTextBuffer buffer;
    for (table.First(); !table.Eof(); table.Next()) {
      const std::string_view record = table.CurrentRecordBytes();
      for (const FieldInfo& field : fields) {
        end = PutText(end, FieldTextInRecord(field, record, buffer));
        *end++ = '\t';
      }
      if (fields.empty()) *end++ = '\t';
      end[-1] = '\n';  // the line ends where the last field's tab would be
      if (end >= full) {
        write(std::string_view(begin, static_cast<size_t>(end - begin)));
        end = begin;
      }
    }
    if (end != begin) write(std::string_view(begin, static_cast<size_t>(end - begin)));
  } catch (const Error& error) {
    return Fail(error);
  }
  return kExitOk;
}

int RunCopy(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    return WrongArgumentCount(args, {"SOURCE", "TARGET"}, "copy SOURCE TARGET");
  }
  try {
    DbfTable source;
    source.Open(args[0], OpenMode::kReadOnly);
    // Into a temporary sibling renamed over the target when whole, as the program's Save does: a
    // copy that fails (a full disk) leaves an older table of that name as it was.
    CopyTableFile(source, args[1]);
  } catch (const Error& error) {
    return Fail(error);
  }
  return kExitOk;
}

}  // namespace ionlog::tool

// Table commands: info, dump and copy of dBase table files. info and dump open the file read
// only, so that checking a file never changes it (not even its header date).
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/dbf_code_page.h"
#include "dbf/dbf_copy.h"
#include "dbf/dbf_errors.h"
#include "dbf/dbf_table.h"
#include "log/chunked_text.h"
#include "platform/error.h"
#include "platform/file.h"
#include "tool/commands.h"

namespace ionlog::tool {
namespace {

int Usage(const char* line) {
  std::fprintf(stderr, "usage: ionlog-tool %s\n", line);
  return kExitUsage;
}

int Fail(const Error& error) {
  std::fprintf(stderr, "%s\n", error.what());
  return kExitFailure;
}

}  // namespace

int RunInfo(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage("info TABLE");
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
  if (args.size() != 1) return Usage("dump TABLE");
  try {
    DbfTable table;
    table.Open(args[0], OpenMode::kReadOnly);
    File out = File::StandardOutput();
    const TextSink sink = [&out](std::string_view piece) {
      if (out.Write(piece) != piece.size()) ThrowWriteFailed();
    };
    // Lines go out in pieces of bounded size: memory stays flat however large the table.
    ChunkedText chunked(sink);
    std::string& text = chunked.text();
    const std::vector<FieldInfo>& fields = table.fields();
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) text.push_back('\t');
      text.append(fields[i].name);
    }
    text.push_back('\n');
    FieldTextBuffer buffer;
    const int count = static_cast<int>(fields.size());
    for (table.First(); !table.Eof(); table.Next()) {
      const std::string_view record = table.CurrentRecordBytes();
      for (int i = 0; i < count; ++i) {
        if (i > 0) text.push_back('\t');
        text.append(FieldTextInRecord(fields[i], record, buffer));
      }
      text.push_back('\n');
      chunked.EndRecord();
    }
    chunked.Flush();
  } catch (const Error& error) {
    return Fail(error);
  }
  return kExitOk;
}

int RunCopy(const std::vector<std::string>& args) {
  if (args.size() != 2) return Usage("copy SOURCE TARGET");
  try {
    DbfTable source;
    source.Open(args[0], OpenMode::kReadOnly);
    DbfTable::Copy(source, args[1]);
    WriteUtf8CodePageFile(args[1]);
  } catch (const Error& error) {
    return Fail(error);
  }
  return kExitOk;
}

}  // namespace ionlog::tool

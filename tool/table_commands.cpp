// Table commands: info, dump and copy of dBase table files. info and dump open the file read
// only, so that checking a file never changes it (not even its header date).
#include <cstdio>
#include <string>
#include <vector>

#include "dbf/dbf_code_page.h"
#include "dbf/dbf_table.h"
#include "platform/error.h"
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
    std::vector<std::string> names;
    for (const FieldInfo& field : table.fields()) names.push_back(field.name);
    PutLine(names);
    for (table.First(); !table.Eof(); table.Next()) PutLine(table.ReadRecordTexts(table.RecNo()));
  } catch (const Error& error) {
    return Fail(error);
  }
  return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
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

// Opens arbitrary bytes as a table: walks every record, reads every field, appends one record
// and closes. Any failure must be an ionlog::Error, never a crash, overread or hang.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/error.h"
#include "dbf/dbf_table.h"

namespace {

// The process id keeps fuzzer processes running side by side from overwriting each other's table.
const std::string& ScratchPath() {
  static const std::string path = "/tmp/dbf_open_fuzz_" + std::to_string(getpid()) + ".dbf";
  return path;
}

void Exercise(const std::string& path) {
  ionlog::DbfTable table;
  table.Open(path, ionlog::OpenMode::kExclusive);
  const int field_count = static_cast<int>(table.fields().size());
  for (table.First(); !table.Eof(); table.Next()) {
    for (int i = 0; i < field_count; ++i) table.GetFieldText(i);
  }
  table.Last();
  // A table without a current record skips this read.
  if (table.RecNo() > 0) table.ReadRecordTexts(table.RecNo());
  table.ActiveRecordNumbers();
  table.set_sync_each_post(false);
  table.Append();
  // Numeric fields get a negative integer and every other type a non-ASCII text, so SetField also
  // meets values that a field's type or width may not accept.
  for (int i = 0; i < field_count; ++i) {
    const ionlog::FieldInfo& field = table.fields()[i];
    if (field.type == 'N' || field.type == 'F') {
      table.SetField(i, int64_t{-12345});
    } else {
      table.SetField(i, std::string("Ион"));
    }
  }
  table.Post();
  table.GetFieldText(0);
  table.Close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A fixed date keeps a run reproducible: the same input does not depend on the day it is
  // replayed.
  ionlog::SetDbfDateSource([] { return ionlog::DbfDate{2009, 3, 5}; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = ScratchPath();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  // Other exception types pass through and end the process, which the fuzzer reports. Exercise's
  // local table is destroyed before the file is removed, on both paths.
  try {
    Exercise(path);
  } catch (const ionlog::Error&) {
  }
  std::remove(path.c_str());
  return 0;
}

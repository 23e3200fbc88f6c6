#pragma once

// Helpers shared by the table layer's tests: a temporary folder per test, whole-file reads and
// writes, the log schema, and a fixed "today" for header dates.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/dbf_table.h"
#include "support/temp_dir.h"

namespace ionlog::testing {

using TempDir = ionlog::TempDir;

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<FieldDef> LogSchema() {
  auto number = [](const char* name) { return FieldDef{name, FieldKind::kNumber, 5, {}}; };
  auto text = [](const char* name, int size) { return FieldDef{name, FieldKind::kText, size, {}}; };
  return {number("N"),         number("NDEV"),      number("MODE"),    number("CHAN"),
          text("UNIT", 25),    text("ION", 25),     text("VALUE", 25), text("T", 25),
          text("DEV_TIME", 8), text("DEV_DATE", 8), text("TIME", 8),   text("DATE", 8),
          text("NOTE", 255)};
}

// A table of the log schema at `path` with `count` records whose N is 1..count (modulo 100,000)
// and NOTE "record N", every seventh one deleted.
inline std::string NumberedTable(const std::string& path, int count) {
  DbfTable::Create(path, 3, 0, LogSchema());
  DbfTable table;
  table.Open(path, OpenMode::kExclusive);
  table.set_sync_each_post(false);
  for (int i = 1; i <= count; ++i) {
    table.Append();
    table.SetField("N", int64_t{i % 100000});
    table.SetField("NOTE", "record " + std::to_string(i));
    table.Post();
  }
  for (int i = 7; i <= count; i += 7) {
    table.GoTo(i);
    table.Delete();
  }
  table.Flush();
  table.Close();
  return path;
}

// Another program, which writes no journal, changes one field of record `recno` of the table at
// `path` (no other writer may hold it then).
inline void ChangeFieldOutside(const std::string& path, int64_t recno, std::string_view field,
                               const std::string& text) {
  DbfTable other;
  other.Open(path, OpenMode::kExclusive);
  other.GoTo(recno);
  other.Edit();
  other.SetField(field, text);
  other.Post();
}

// Header dates come from `date` while this object lives.
class FixedToday {
 public:
  explicit FixedToday(DbfDate date) { Set(date); }
  ~FixedToday() { SetDbfDateSource(nullptr); }
  void Set(DbfDate date) {
    SetDbfDateSource([date] { return date; });
  }
};

}  // namespace ionlog::testing

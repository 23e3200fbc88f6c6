#pragma once

// The log tables the shell's benchmarks read: made once per name in a folder that lives for the
// run, with one flush at the end rather than one per record.

#include <QTemporaryDir>
#include <cstdint>
#include <map>
#include <string>

#include "dbf/dbf_table.h"
#include "log/table/log_schema.h"

namespace ionlog {

inline QTemporaryDir& BenchFolder() {
  static QTemporaryDir dir;
  return dir;
}

// The log table `name` of `records` records, each filled by `fill(table, n)` (n from 1) between
// Append and Post; made at the first call for that name.
template <typename Fill>
std::string BenchTable(const QString& name, int64_t records, Fill fill) {
  static std::map<QString, std::string> made;
  if (auto found = made.find(name); found != made.end()) return found->second;
  const std::string path = BenchFolder().filePath(name).toStdString();
  DbfTable::Create(path, 3, 0, LogFieldDefs());
  DbfTable table;
  table.Open(path, OpenMode::kExclusive);
  table.set_sync_each_post(false);
  for (int64_t n = 1; n <= records; ++n) {
    table.Append();
    fill(table, n);
    table.Post();
  }
  table.Flush();
  table.Close();
  made[name] = path;
  return path;
}

}  // namespace ionlog

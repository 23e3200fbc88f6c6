#pragma once

// Walks of the exports over a whole table.

#include <string_view>
#include <utility>

#include "dbf/dbf_table.h"
#include "log/export/chunked_text.h"
#include "platform/progress.h"

namespace ionlog {

// Leaves the first record current when the walk ends, however it ends.
class FirstRecordOnExit {
 public:
  explicit FirstRecordOnExit(DbfTable& table) : table_(table) {}
  ~FirstRecordOnExit() {
    try {
      table_.First();
    } catch (...) {
      // A failure here would hide the one that ended the walk.
    }
  }
  FirstRecordOnExit(const FirstRecordOnExit&) = delete;
  FirstRecordOnExit& operator=(const FirstRecordOnExit&) = delete;

 private:
  DbfTable& table_;
};

// Whether the table is open and holds records (deleted ones count): whether a text export has
// anything to write.
inline bool HasStoredRecords(const DbfTable& table) {
  return table.IsOpen() && table.RecordCount() > 0;
}

// The walk of every text export: false, with nothing passed, unless the table holds records;
// otherwise `head(text)` once, `row(text, record)` for every active record in table order with
// the record's stored bytes, then `tail`, the text passed to `sink` in pieces as it grows.
// `progress` hears of the records passed (deleted ones count) out of all the table holds, and
// of the total once the last piece has gone to the sink; a stop throws Cancelled. Afterwards
// the first record is current, however the walk ends.
template <typename Head, typename Row>
bool WriteTableText(DbfTable& table, const TextSink& sink, Head&& head, Row&& row,
                    std::string_view tail = {}, const ProgressCallback& progress = {}) {
  if (!HasStoredRecords(table)) return false;
  FirstRecordOnExit first_on_exit(table);
  ProgressReporter reporter(&progress, table.RecordCount());
  ChunkedText text(sink);
  std::forward<Head>(head)(text);
  for (table.First(); !table.Eof(); table.Next()) {
    row(text, table.CurrentRecordBytes());
    text.EndRecord();
    reporter.Step(table.RecNo());
  }
  text.append(tail);
  text.Flush();
  reporter.Finish();
  return true;
}

}  // namespace ionlog

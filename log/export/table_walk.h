#pragma once

// Walks of the exports over a whole table.

#include "dbf/dbf_table.h"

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

}  // namespace ionlog

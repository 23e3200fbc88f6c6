#pragma once

// A walk over every stored record of a table whose reading runs ahead of it: a thread of its own
// copies the next blocks of records out of the file while the walk works on the ones before, so
// that a walk of millions of records takes about as long as the longer of the two.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "dbf/dbf_table.h"

namespace ionlog {

class DbfReadAhead {
 public:
  // The records of `table` from the first to the last there are now. While the walk lives,
  // nothing else may read, change or close the table.
  explicit DbfReadAhead(const DbfTable& table);
  ~DbfReadAhead();  // stops the reading and waits for it
  DbfReadAhead(const DbfReadAhead&) = delete;
  DbfReadAhead& operator=(const DbfReadAhead&) = delete;

  // The stored bytes of the next record (the deletion flag, then every field at its offset),
  // valid until the next call; false after the last. Throws the Error the reading met.
  bool Next(std::string_view& record);
  // The number of the record Next gave last (1 = first).
  int64_t recno() const { return recno_; }

 private:
  // Blocks being read or walked at once, and the bytes of each.
  static constexpr std::size_t kSlots = 4;
  static constexpr std::size_t kBlockBytes = 256 * 1024;

  struct Block {
    std::vector<char> bytes;
    int64_t first = 0;  // its first record
    int64_t count = 0;
  };

  void Read();  // the reading thread
  bool NextBlock();

  const DbfTable& table_;
  const int64_t record_length_;
  const int64_t records_;
  const int64_t per_block_;
  std::array<Block, kSlots> blocks_;

  std::mutex mutex_;
  std::condition_variable changed_;
  int64_t read_ = 0;          // blocks read so far (guarded)
  int64_t released_ = 0;      // blocks the walk has finished with (guarded)
  bool stop_ = false;         // guarded
  std::exception_ptr error_;  // what stopped the reading (guarded)

  // The walk's own.
  int64_t walked_ = 0;  // blocks taken by the walk
  const Block* current_ = nullptr;
  int64_t at_ = 0;  // the next record's place in the current block
  int64_t recno_ = 0;

  std::thread thread_;
};

}  // namespace ionlog

#include "dbf/dbf_read_ahead.h"

#include <algorithm>

namespace ionlog {

DbfReadAhead::DbfReadAhead(const DbfTable& table)
    : table_(table),
      record_length_(table.IsOpen() ? table.header().record_length : 1),
      records_(table.IsOpen() ? table.RecordCount() : 0),
      per_block_(std::max<int64_t>(1, static_cast<int64_t>(kBlockBytes) / record_length_)) {
  if (records_ == 0) return;
  for (Block& block : blocks_) {
    block.bytes.resize(static_cast<std::size_t>(per_block_ * record_length_));
  }
  thread_ = std::thread([this] { Read(); });
}

DbfReadAhead::~DbfReadAhead() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void DbfReadAhead::Read() {
  const int64_t blocks = (records_ + per_block_ - 1) / per_block_;
  for (int64_t index = 0; index < blocks; ++index) {
    {
      // Wait for a free slot: the walk has finished with the block that held it before.
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || index - released_ < int64_t{kSlots}; });
      if (stop_) return;
    }
    Block& block = blocks_[static_cast<std::size_t>(index % int64_t{kSlots})];
    block.first = 1 + index * per_block_;
    block.count = std::min(per_block_, records_ - index * per_block_);
    try {
      table_.ReadStoredRecords(block.first, block.count, block.bytes.data());
    } catch (...) {
      std::lock_guard lock(mutex_);
      error_ = std::current_exception();
      changed_.notify_all();
      return;
    }
    {
      std::lock_guard lock(mutex_);
      read_ = index + 1;
    }
    changed_.notify_all();
  }
}

bool DbfReadAhead::NextBlock() {
  const int64_t blocks = (records_ + per_block_ - 1) / per_block_;
  std::unique_lock lock(mutex_);
  if (current_ != nullptr) {
    released_ = walked_;
    current_ = nullptr;
    changed_.notify_all();
  }
  if (walked_ == blocks) return false;
  changed_.wait(lock, [&] { return read_ > walked_ || error_; });
  if (read_ <= walked_) std::rethrow_exception(error_);
  current_ = &blocks_[static_cast<std::size_t>(walked_ % int64_t{kSlots})];
  ++walked_;
  at_ = 0;
  return true;
}

bool DbfReadAhead::Next(std::string_view& record) {
  if (current_ == nullptr || at_ == current_->count) {
    if (!NextBlock()) return false;
  }
  record = std::string_view(current_->bytes.data() + at_ * record_length_,
                            static_cast<std::size_t>(record_length_));
  recno_ = current_->first + at_;
  ++at_;
  return true;
}

}  // namespace ionlog

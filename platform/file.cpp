// The parts of File that are the same on every system.

#include "platform/file.h"

#include <utility>

namespace ionlog {

File::~File() {
  if (IsOpen()) CloseQuietly(handle_);
}

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)), error_(other.error_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (IsOpen()) CloseQuietly(handle_);
    handle_ = std::exchange(other.handle_, kNoHandle);
    error_ = other.error_;
  }
  return *this;
}

}  // namespace ionlog

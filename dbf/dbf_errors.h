#pragma once

// The table layer's messages for files that cannot be opened, found or written. `cause` is the
// system's reason, when there is one; it rides along with the message without changing it.

#include <optional>
#include <string>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/error.h"

namespace ionlog {

// The failure of a file that is not a readable table (a header that does not hold together,
// records cut short): a caller that reads several files can tell which one failed.
class InvalidDbfError : public Error {
 public:
  using Error::Error;
};

[[noreturn]] void ThrowWriteFailed();
[[noreturn]] void ThrowUnableToOpen(const std::string& path, std::error_code cause = {});
[[noreturn]] void ThrowNotFound(const std::string& path);
[[noreturn]] void ThrowInvalidDbf();
// A failed replace of the file at `path` in these words: the disk refused the bytes, or the
// file could not be made or put in place. Nothing when there was no failure.
void ThrowIfReplaceFailed(const std::string& path, const std::optional<ReplaceFailure>& failure);

}  // namespace ionlog

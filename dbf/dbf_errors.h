#pragma once

// The table layer's messages for files that cannot be opened, found or written.

#include <string>

namespace ionlog {

[[noreturn]] void ThrowWriteFailed();
[[noreturn]] void ThrowUnableToOpen(const std::string& path);
[[noreturn]] void ThrowNotFound(const std::string& path);
[[noreturn]] void ThrowInvalidDbf();

}  // namespace ionlog

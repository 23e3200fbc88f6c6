#pragma once

// Whole-buffer reads and writes at file positions, and the table layer's file messages.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ionlog {

// Reads up to `size` bytes at `offset`, retrying short reads; returns the bytes read (fewer
// only at the end of the file). Throws Error("Invalid DBF file.") on a read error.
size_t ReadFully(int fd, void* data, size_t size, int64_t offset);
// Writes all bytes at `offset`; false on any failure (errno is kept).
bool WriteFully(int fd, const void* data, size_t size, int64_t offset);

[[noreturn]] void ThrowWriteFailed();
[[noreturn]] void ThrowUnableToOpen(const std::string& path);
[[noreturn]] void ThrowNotFound(const std::string& path);

}  // namespace ionlog

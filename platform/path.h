#pragma once

// Paths of the file system from and to the core's UTF-8 text. A std::filesystem::path made from
// a plain std::string takes the text in the system's narrow encoding, which on Windows is the ANSI
// code page, not UTF-8; these say UTF-8 on every system.

#include <filesystem>
#include <string>
#include <string_view>

namespace ionlog {

inline std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string PathToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// With '/' between the names on every system, as the program joins its own paths.
inline std::string GenericPathToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace ionlog

#pragma once

// Reading what a test's files hold.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace ionlog {

// The whole file as bytes ("" when it cannot be read).
inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names of the entries of a folder.
inline std::set<std::string> FileNames(const std::string& folder) {
  std::set<std::string> names;
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

}  // namespace ionlog

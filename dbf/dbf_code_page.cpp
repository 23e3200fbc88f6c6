#include "dbf/dbf_code_page.h"

#include <algorithm>
#include <filesystem>

#include "platform/atomic_file.h"

namespace ionlog {

std::string CodePagePath(const std::string& table_path) {
  std::filesystem::path path(table_path);
  const std::string extension = path.extension().string();
  const bool capitals =
      !extension.empty() &&
      std::none_of(extension.begin(), extension.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  path.replace_extension(capitals ? ".CPG" : ".cpg");
  return path.string();
}

bool WriteUtf8CodePageFile(const std::string& table_path) {
  return !WriteFileAtomically(CodePagePath(table_path), "UTF-8").has_value();
}

}  // namespace ionlog

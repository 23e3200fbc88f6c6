/*
 * Derives the name of a table's encoding file from the table's path and writes that file
 * atomically.
 */
#include "dbf/dbf_code_page.h"

#include <algorithm>
#include <filesystem>

#include "platform/atomic_file.h"
#include "platform/path.h"

namespace ionlog {

std::string CodePagePath(const std::string& table_path) {
  std::filesystem::path path = PathFromUtf8(table_path);
  const std::string extension = PathToUtf8(path.extension());
  // One lowercase ASCII letter is enough for ".cpg", so "A.Dbf" gives "A.cpg", as does "A" without
  // an extension.
  const bool capitals =
      !extension.empty() &&
      std::none_of(extension.begin(), extension.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  path.replace_extension(capitals ? ".CPG" : ".cpg");
  return PathToUtf8(path);
}

bool WriteUtf8CodePageFile(const std::string& table_path) {
  return !WriteFileAtomically(CodePagePath(table_path), "UTF-8").has_value();
}

}  // namespace ionlog

/*
 * Builds the path of a default table from the given moment, making the dated folder on the way.
 */
#include "log/table/log_names.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/path.h"

namespace ionlog {

std::string DatedFolderName(const LocalDateTime& now) {
  char text[64];
  std::snprintf(text, sizeof text, "Data %02d %02d %04d %02d %02d %02d", now.day, now.month,
                now.year, now.hour, now.minute, now.second);
  return text;
}

std::string MakeDefaultTablePath(const std::string& data_folder, const LocalDateTime& now) {
  std::string folder = data_folder;
  // An empty data folder gets no slash, so the path stays relative instead of starting at the
  // root.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  folder += DatedFolderName(now);
  std::error_code ignored;
  std::filesystem::create_directory(PathFromUtf8(folder), ignored);
  return folder + "/" + std::string(kDefaultTableFileName);
}

}  // namespace ionlog

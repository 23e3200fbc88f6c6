/*
 * Builds the names used around a log table from a moment, a folder, a path or the arguments; only
 * MakeDefaultTablePath touches the disk, making a single folder.
 */
#include "log/log_names.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>

namespace ionlog {

std::string DatedFolderName(const LocalDateTime& now) {
  char text[64];
  std::snprintf(text, sizeof text, "Data %02d %02d %04d %02d %02d %02d", now.day, now.month,
                now.year, now.hour, now.minute, now.second);
  return text;
}

std::string MakeDefaultTablePath(const std::string& executable_folder, const LocalDateTime& now) {
  std::string folder = executable_folder;
  // An empty folder gets no slash, so the result is then relative to the working directory instead
  // of starting at the root.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  folder += DatedFolderName(now);
  ::mkdir(folder.c_str(), 0777);
  return folder + "/" + std::string(kDefaultTableFileName);
}

std::string LogCaption(std::string_view path) {
  return std::string(kCaptionPrefix) + std::string(path);
}

bool IsExtendedViewSwitch(const std::vector<std::string>& arguments_after_program) {
  if (arguments_after_program.empty()) return false;
  const std::string& first = arguments_after_program.front();
  return first.size() == 2 && first[0] == '/' &&
         std::toupper(static_cast<unsigned char>(first[1])) == 'S';
}

}  // namespace ionlog

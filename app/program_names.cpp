#include "app/program_names.h"

#include <cctype>

namespace ionlog {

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

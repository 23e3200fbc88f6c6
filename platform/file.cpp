// The parts of the file layer that standard C++ does the same way on every system.

#include "platform/file.h"

#include <filesystem>

namespace ionlog {

bool IsSameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace ionlog

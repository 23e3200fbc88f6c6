#include <cstdio>
#include <string>
#include <vector>

#include "tool/commands.h"

namespace ionlog::tool {

void PutLine(const std::vector<std::string>& cells) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += '\t';
    line += cells[i];
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace ionlog::tool

/*
 * Asks gethostname for the name, keeping the buffer's last byte zero as its terminator.
 */
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/host_name.h"

namespace ionlog {

std::string ComputerName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace ionlog

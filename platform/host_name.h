#pragma once

#include <string>

namespace ionlog {

// The computer's network name as the system reports it; "" when it cannot be read.
std::string ComputerName();

}  // namespace ionlog

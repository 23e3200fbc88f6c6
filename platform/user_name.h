#pragma once

#include <string>

namespace ionlog {

// The name of the operating system's user this process runs as (the login name on POSIX
// systems, the account name on Windows); "" when it cannot be read.
std::string UserName();

}  // namespace ionlog

#pragma once

#include <stdexcept>
#include <string>
#include <system_error>

namespace ionlog {

// Every failure the program reports is an Error whose what() is the exact text the user reads
// ("Error 10.12", the table layer's messages, ...). Handlers let it escape to the event loop,
// which shows it in the standard error box. A failure the operating system gave a reason for
// (a file in use, no permission, a missing folder) also carries that reason as cause(), which
// never changes the message; the command-line tool prints it on a line of its own.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, std::error_code cause = {})
      : std::runtime_error(message), cause_(cause) {}

  const std::error_code& cause() const { return cause_; }

 private:
  std::error_code cause_;
};

}  // namespace ionlog

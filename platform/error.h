#pragma once

#include <stdexcept>
#include <string>

namespace ionlog {

// Every failure the program reports is an Error whose what() is the exact text the user reads
// ("Error 10.12", the table layer's messages, ...). Handlers let it escape to the event loop,
// which shows it in the standard error box.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace ionlog

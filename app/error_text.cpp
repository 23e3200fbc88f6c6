#include "app/error_text.h"

#include <system_error>

#include "platform/error.h"

namespace ionlog {

std::string ErrorBoxText(const std::exception& error) {
  std::string text = error.what();
  const auto* failure = dynamic_cast<const Error*>(&error);
  if (failure == nullptr) return text;
  // A lock another process holds (flock's EWOULDBLOCK), or a file it opened without sharing
  // (Windows' sharing and lock violations map to the same condition).
  const std::error_code& cause = failure->cause();
  if (cause == std::errc::resource_unavailable_try_again ||
      cause == std::errc::operation_would_block) {
    text += '\n';
    text += kFileInUseText;
  }
  return text;
}

}  // namespace ionlog

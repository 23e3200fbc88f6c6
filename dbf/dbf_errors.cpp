#include "dbf/dbf_errors.h"

#include "platform/error.h"

namespace ionlog {

void ThrowWriteFailed() { throw Error("Error while writing occurred. (Disk full?)"); }

void ThrowUnableToOpen(const std::string& path, std::error_code cause) {
  throw Error("Unable to open file \"" + path + "\"", cause);
}

void ThrowNotFound(const std::string& path) {
  throw Error("Open: file not found: \"" + path + "\".");
}

void ThrowInvalidDbf() { throw InvalidDbfError("Invalid DBF file."); }

void ThrowIfReplaceFailed(const std::string& path, const std::optional<ReplaceFailure>& failure) {
  if (!failure) return;
  if (failure->step == ReplaceStep::kWrite) ThrowWriteFailed();
  ThrowUnableToOpen(path, failure->error);
}

}  // namespace ionlog

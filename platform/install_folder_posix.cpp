/*
 * Answers every key with an empty string, without looking anything up.
 */
#include "platform/install_folder.h"

namespace ionlog {

std::string RegisteredInstallFolder(const std::string&) { return {}; }

}  // namespace ionlog

#pragma once

#include <string>

namespace ionlog {

// The folder a Windows installer registered for a program: the default value of
// HKEY_LOCAL_MACHINE\Software\<key>, which the setup program writes and its uninstaller removes.
// "" when nothing is registered, and on systems without a registry (a Debian package installs
// into a folder its users cannot write to, which tells an installed copy there).
std::string RegisteredInstallFolder(const std::string& key);

}  // namespace ionlog

#pragma once

// Where the program keeps what it makes on its own: the dated folders of default tables, the
// save dialog's start folder "DB", and for a copy a setup program installed, INI.ini.

#include <functional>
#include <string>

#include "platform/file.h"

namespace ionlog {

// The folder made in the user's documents and application-data folders.
inline constexpr const char* kDocumentsSubfolder = "IonLog";
// Where the Windows setup program registers its install folder (under HKEY_LOCAL_MACHINE\Software;
// the vendor's key, then the program's, as the installer writes it).
inline constexpr const char* kInstallRegistryKey = "IonLog developers\\IonLog";

// Whether the running executable is the copy a setup program installed: its folder is the one
// registered (the same folder, however the two paths are spelt). A copy unpacked from the .zip,
// or a build, has no such registration, or another folder.
bool IsInstalledCopy(const std::string& executable_folder, const std::string& registered_folder);

// The executable's folder, as for a program unpacked into a folder of its own. "IonLog" in the
// user's documents folder instead, made here when missing, for an installed copy (whose folder
// belongs to the administrator, however its permissions happen to be set) and whenever its user
// may not write to the executable's folder (a program installed into /usr/bin, say). Only a
// refusal to write counts: when the check itself fails the executable's folder stays, and making
// a table there reports what went wrong.
std::string ChooseDataFolder(
    const std::string& executable_folder, const std::string& documents_folder, bool installed,
    const std::function<FolderAccess(const std::string&)>& check = CheckFolderWritable);

// The folder an installed copy works in, where it keeps INI.ini: "IonLog" in the user's own
// application-data folder, made here when missing. A Start-menu entry installed for every user
// cannot name one user's folder as its working folder, and the program's own folder is not the
// user's to write; this one always is. "" (stay in the working directory) for any other copy,
// or without an application-data folder.
std::string ChooseSettingsFolder(bool installed, const std::string& app_data_folder);

}  // namespace ionlog

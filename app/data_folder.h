#pragma once

// Where the program keeps what it makes on its own: the dated folders of default tables and the
// save dialog's start folder "DB".

#include <functional>
#include <string>

#include "platform/file.h"

namespace ionlog {

// The name of the folder made in the user's documents folder.
inline constexpr const char* kDocumentsSubfolder = "IonLog";

// The executable's folder, as for a program unpacked into a folder of its own. When its user may
// not write there (a program installed into /usr/bin, say), "IonLog" in the user's documents
// folder instead, made here when missing. Only a refusal to write counts: when the check itself
// fails the executable's folder stays, and making a table there reports what went wrong.
std::string ChooseDataFolder(
    const std::string& executable_folder, const std::string& documents_folder,
    const std::function<FolderAccess(const std::string&)>& check = CheckFolderWritable);

}  // namespace ionlog

/*
 * Picks the folders for tables and settings from paths and an installed flag that the caller
 * passes in. Both choosers create a subfolder only on the branch that returns it, so asking for a
 * folder can change the disk.
 */
#include "app/data_folder.h"

#include <filesystem>
#include <system_error>

#include "platform/path.h"

namespace ionlog {
namespace {

// `parent`/IonLog, made when missing. A folder that cannot be made is reported when something
// is first written into it.
std::string OwnSubfolder(const std::string& parent) {
  const std::string folder = GenericPathToUtf8(PathFromUtf8(parent) / kDocumentsSubfolder);
  // This overload reports a failed creation in the error code instead of throwing, so the path is
  // returned either way.
  std::error_code ignored;
  std::filesystem::create_directories(PathFromUtf8(folder), ignored);
  return folder;
}

}  // namespace

bool IsInstalledCopy(const std::string& executable_folder, const std::string& registered_folder) {
  // Two empty paths must not count as a match: without a registered folder the copy is not an
  // installed one.
  return !executable_folder.empty() && !registered_folder.empty() &&
         IsSameFile(executable_folder, registered_folder);
}

std::string ChooseDataFolder(const std::string& executable_folder,
                             const std::string& documents_folder, bool installed,
                             const std::function<FolderAccess(const std::string&)>& check) {
  if (documents_folder.empty()) return executable_folder;
  if (!installed && check(executable_folder) != FolderAccess::kNotWritable) {
    return executable_folder;
  }
  return OwnSubfolder(documents_folder);
}

std::string ChooseSettingsFolder(bool installed, const std::string& app_data_folder) {
  if (!installed || app_data_folder.empty()) return {};
  return OwnSubfolder(app_data_folder);
}

}  // namespace ionlog

#include "app/data_folder.h"

#include <filesystem>
#include <system_error>

#include "platform/path.h"

namespace ionlog {

std::string ChooseDataFolder(const std::string& executable_folder,
                             const std::string& documents_folder,
                             const std::function<FolderAccess(const std::string&)>& check) {
  if (documents_folder.empty() || check(executable_folder) != FolderAccess::kNotWritable) {
    return executable_folder;
  }
  const std::string folder =
      GenericPathToUtf8(PathFromUtf8(documents_folder) / kDocumentsSubfolder);
  // A folder that cannot be made is reported when the first table is made in it.
  std::error_code ignored;
  std::filesystem::create_directories(PathFromUtf8(folder), ignored);
  return folder;
}

}  // namespace ionlog

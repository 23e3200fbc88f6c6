#include "app/data_folder.h"

#include <filesystem>
#include <system_error>

namespace ionlog {

std::string ChooseDataFolder(const std::string& executable_folder,
                             const std::string& documents_folder,
                             const std::function<FolderAccess(const std::string&)>& check) {
  if (documents_folder.empty() || check(executable_folder) != FolderAccess::kNotWritable) {
    return executable_folder;
  }
  const std::string folder =
      (std::filesystem::path(documents_folder) / kDocumentsSubfolder).string();
  // A folder that cannot be made is reported when the first table is made in it.
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

}  // namespace ionlog

#pragma once

// Names around the log table: the dated default folder and the table file made in it.

#include <string>
#include <string_view>

#include "platform/local_time.h"

namespace ionlog {

inline constexpr std::string_view kDefaultTableFileName = "DATA 1.DBF";

// "Data DD mm yyyy hh nn ss" for the given moment.
std::string DatedFolderName(const LocalDateTime& now);

// Makes the dated folder in `data_folder` (one level; a failure is ignored, the create
// of the table reports it) and returns the path of "DATA 1.DBF" inside it.
std::string MakeDefaultTablePath(const std::string& data_folder, const LocalDateTime& now);

}  // namespace ionlog

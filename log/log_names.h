#pragma once

// Names around the log table: the dated default folder, the window caption and the command-line
// switch of the extended view.

#include <string>
#include <string_view>
#include <vector>

#include "device/reading.h"

namespace ionlog {

inline constexpr std::string_view kDefaultTableFileName = "DATA 1.DBF";
inline constexpr std::string_view kCaptionPrefix = "Чтение данных - ";
inline constexpr std::string_view kExtendedViewText = "Расширенный режим";
inline constexpr std::string_view kDbSettingName = "DB";

// "Data DD mm yyyy hh nn ss" for the given moment.
std::string DatedFolderName(const LocalDateTime& now);

// Makes the dated folder in `executable_folder` (one level; a failure is ignored, the create
// of the table reports it) and returns the path of "DATA 1.DBF" inside it.
std::string MakeDefaultTablePath(const std::string& executable_folder, const LocalDateTime& now);

// "Чтение данных - " followed by the path as given.
std::string LogCaption(std::string_view path);

// True when the first argument after the program name is "/S" in any letter case.
bool IsExtendedViewSwitch(const std::vector<std::string>& arguments_after_program);

}  // namespace ionlog

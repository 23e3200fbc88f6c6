#pragma once

// Names around the program's window: its caption and the command-line switch of the extended
// view.

#include <string>
#include <string_view>
#include <vector>

namespace ionlog {

// The caption while no log table is open.
inline constexpr std::string_view kNoTableCaption = "Сбор данных";
inline constexpr std::string_view kCaptionPrefix = "Чтение данных - ";
inline constexpr std::string_view kExtendedViewText = "Расширенный режим";

// "Чтение данных - " followed by the path as given.
std::string LogCaption(std::string_view path);

// True when the first argument after the program name is "/S" in any letter case.
bool IsExtendedViewSwitch(const std::vector<std::string>& arguments_after_program);

}  // namespace ionlog

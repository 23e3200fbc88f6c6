#pragma once

// The text the window's error box shows for a failure.

#include <exception>
#include <string>
#include <string_view>

namespace ionlog {

// The second line of a failure to open a file that another program holds (a second copy of
// IonLog logging into the same table, say).
inline constexpr std::string_view kFileInUseText = "Файл занят другой программой";

// The failure's own message; for a file another program holds, followed by a line saying so.
// Other reasons the system gives leave the message as it is.
std::string ErrorBoxText(const std::exception& error);

}  // namespace ionlog

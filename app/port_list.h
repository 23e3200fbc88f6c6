#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ionlog {

// The baud rate the serial line runs at, whatever is stored or picked.
inline constexpr std::string_view kLineBaudRate = "9600";

// True for a Windows-style port name: "COM" in any letter case at the start.
bool IsComPortName(std::string_view name);

// The port list from the names the system yields, in any order: shorter names first, names of
// one length alphabetically ignoring ASCII letter case. Names shorter than 3 characters are not
// listed; COM names longer than 5 characters (COM100 and up) are not listed either. Other names
// (ttyS0, ttyUSB0, ttyACM0 ...) are listed whatever their length, since they are usually longer
// than 5. Names equal ignoring letter case give one entry, the first one met.
std::vector<std::string> OrderPortNames(const std::vector<std::string>& names);

// The start-up selection: the position of `stored` in `ports` (ignoring ASCII letter case), else
// the first port, else nothing when the list is empty.
std::optional<std::size_t> SelectPort(const std::vector<std::string>& ports,
                                      std::string_view stored);

// The entry a close-up marks: the first item that equals `text` exactly (letter case counts);
// nothing for an empty text or when no item matches.
std::optional<std::size_t> FindExactItem(const std::vector<std::string>& items,
                                         std::string_view text);

}  // namespace ionlog

#pragma once

// The captions of a plot of readings: the quantity and unit of a value axis and the name of a
// line, from the meter's name tables.

#include <cstdint>
#include <string>
#include <string_view>

namespace ionlog {

// The value axis' title for readings in `unit` (a UNIT text of the log): "pH" and the other
// p-values as they are, "E, мВ" for a potential, "C, мг/дм³" for a concentration, "t, °C" for
// a temperature; a unit the tables do not know is shown as it is.
std::string QuantityCaption(std::string_view unit);

// A line's name in a legend: "Канал 2, Ca²⁺"; the channel alone when the ion is empty.
std::string ChannelCaption(int64_t chan, std::string_view ion);

}  // namespace ionlog

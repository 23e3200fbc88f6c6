#pragma once

// A reading as the log table stores it, for the tests of the reading series and of the chart
// window: one channel and unit, a VALUE text (nothing: no value), the computer's TIME on
// 05.03.09, and the meter's own clock fixed at 04.03.09 10:00:00.

#include <optional>
#include <string>
#include <utility>

#include "device/protocol/record_values.h"

namespace ionlog::testing {

inline RecordValues SeriesReading(int chan, std::string unit, std::optional<std::string> value,
                                  std::string time, std::string t = "21,95 °C") {
  RecordValues values;
  values.ndev = 4021;
  values.mode = 7;
  values.chan = chan;
  values.unit = std::move(unit);
  values.ion = "H⁺";
  values.value = std::move(value);
  values.t = std::move(t);
  values.dev_time = "10:00:00";
  values.dev_date = "04.03.09";
  values.time = std::move(time);
  values.date = "05.03.09";
  return values;
}

}  // namespace ionlog::testing

#pragma once

#include <optional>
#include <string>

namespace ionlog {

// The values of one log record that come from the meter and the computer's clock: fields 2 to
// 12 of the log table (N and NOTE are added by the log table itself). A text that the reading
// did not supply (a NaN value or temperature, an invalid meter clock) is std::nullopt, which the
// log table stores as an empty field; that is different from an empty text the meter did supply.
struct RecordValues {
  int ndev = 0;  // NDEV: the meter's serial number
  int mode = 0;  // MODE: measuring mode number
  int chan = 0;  // CHAN: measuring channel
  std::string unit;                     // UNIT
  std::string ion;                      // ION
  std::optional<std::string> value;     // VALUE
  std::optional<std::string> t;         // T: temperature text
  std::optional<std::string> dev_time;  // DEV_TIME: meter clock "hh:nn:ss"
  std::optional<std::string> dev_date;  // DEV_DATE: meter clock "dd.mm.yy"
  std::string time;                     // TIME: computer clock "hh:nn:ss"
  std::string date;                     // DATE: computer clock "dd.mm.yy"
};

}  // namespace ionlog

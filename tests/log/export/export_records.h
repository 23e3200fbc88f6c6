#pragma once

// The records behind the golden exports in tests/log/data/export, shared by the tests of the
// export module and of the tool's export commands.

#include <array>
#include <string>

#include "log/table/log_schema.h"
#include "support/run_tool.h"

namespace ionlog::testing {

// Field values in the order of the log schema: N, NDEV, MODE, CHAN, UNIT, ION, VALUE, T,
// DEV_TIME, DEV_DATE, TIME, DATE, NOTE.
using ExportRecord = std::array<std::string, kLogFieldCount>;

inline const ExportRecord kFirstExportRecord = {"1",
                                                "12345",
                                                "14",
                                                "2",
                                                "pH",
                                                "Ca²⁺",
                                                "7.00",
                                                "22.50 °C",
                                                "14:05:09",
                                                "28.02.09",
                                                "14:05:10",
                                                "28.02.09",
                                                "Здесь можно оставить пояснения"};
// No value and no meter clock; a note with markup characters.
inline const ExportRecord kSecondExportRecord = {"2",        "12345",    "14",       "2", "мг/л",
                                                 "Ca²⁺",     "",         "22.60 °C", "",  "",
                                                 "14:05:13", "28.02.09", "a < b & c"};

inline std::string GoldenExport(const std::string& name) {
  return ReadWholeFile(std::string(IONLOG_TEST_DATA_DIR) + "/log/data/export/" + name);
}

}  // namespace ionlog::testing

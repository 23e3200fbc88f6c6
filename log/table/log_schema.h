#pragma once

// The log schema: the thirteen fields of a log record and the grid's columns over them.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/dbf_field.h"

namespace ionlog {

inline constexpr int kLogFieldCount = 13;
inline constexpr int kLogNumberWidth = 5;

inline constexpr std::string_view kFieldN = "N";
inline constexpr std::string_view kFieldNdev = "NDEV";
inline constexpr std::string_view kFieldMode = "MODE";
inline constexpr std::string_view kFieldChan = "CHAN";
inline constexpr std::string_view kFieldUnit = "UNIT";
inline constexpr std::string_view kFieldIon = "ION";
inline constexpr std::string_view kFieldValue = "VALUE";
inline constexpr std::string_view kFieldT = "T";
inline constexpr std::string_view kFieldDevTime = "DEV_TIME";
inline constexpr std::string_view kFieldDevDate = "DEV_DATE";
inline constexpr std::string_view kFieldTime = "TIME";
inline constexpr std::string_view kFieldDate = "DATE";
inline constexpr std::string_view kFieldNote = "NOTE";

// The log fields in schema order, as indexes into kLogFieldNames (for code that looks a record's
// fields up once and then reads them by position).
namespace log_field {
enum Index {
  kN,
  kNdev,
  kMode,
  kChan,
  kUnit,
  kIon,
  kValue,
  kT,
  kDevTime,
  kDevDate,
  kTime,
  kDate,
  kNote
};
}  // namespace log_field
inline constexpr std::array<std::string_view, kLogFieldCount> kLogFieldNames = {
    kFieldN, kFieldNdev,    kFieldMode,    kFieldChan, kFieldUnit, kFieldIon, kFieldValue,
    kFieldT, kFieldDevTime, kFieldDevDate, kFieldTime, kFieldDate, kFieldNote};

// The note every new record starts with.
inline constexpr std::string_view kDefaultNote = "Здесь можно оставить пояснения";

// Field definitions of a new log table, in file order.
std::vector<FieldDef> LogFieldDefs();

// One column of the log grid (and of the clipboard and workbook exports, which follow it).
struct GridColumn {
  std::string_view title;  // UTF-8
  std::string_view field;
  int width = 0;               // pixels
  bool shown_normally = true;  // false: shown only in the extended view
};

inline constexpr int kGridColumnCount = 13;

// The grid's columns in display order: ION and VALUE stand before UNIT, and the meter's clock
// columns are shown only in the extended view.
inline constexpr std::array<GridColumn, kGridColumnCount> kGridColumns = {{
    {"№ п/п", kFieldN, 30, true},
    {"№ Прибора", kFieldNdev, 60, true},
    {"№ режима измерения", kFieldMode, 75, true},
    {"Канал", kFieldChan, 45, true},
    {"Ион", kFieldIon, 80, true},
    {"Результат измерения", kFieldValue, 80, true},
    {"Размер- ность", kFieldUnit, 80, true},
    {"Темпе- ратура", kFieldT, 60, true},
    {"Время_", kFieldDevTime, 55, false},
    {"Дата_", kFieldDevDate, 55, false},
    {"Время", kFieldTime, 55, true},
    {"Дата", kFieldDate, 55, true},
    {"Пояснения (пользователя)", kFieldNote, 300, true},
}};

// A grid title in one line of whole words: the grid breaks long words over two lines after a
// hyphen ("Размер- ность", "Темпе- ратура"), which this joins ("Размерность", "Температура"); a
// hyphen between two words ("pH - метр") stays. For the CSV's header and the audit trail's texts.
std::string WholeWordTitle(std::string_view title);

// The title of the grid's column over `field` in one line of whole words: "Размерность" for the
// grid's "Размер- ность", which breaks onto two lines after its hyphen. For whatever names a field
// outside the grid ("История изменений", the columns of files written for analysis). The field's
// own name when no column shows it; names compare without case, as the table's do.
std::string LogFieldTitle(std::string_view field);

}  // namespace ionlog

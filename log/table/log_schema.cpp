/*
 * Lays out the fields of a new table and turns grid titles into one-line names: LogFieldTitle
 * finds the column by its field and passes its title through WholeWordTitle.
 */
#include "log/table/log_schema.h"

#include <string>

#include "platform/ascii.h"

namespace ionlog {

std::vector<FieldDef> LogFieldDefs() {
  auto number = [](std::string_view name) {
    return FieldDef{std::string(name), FieldKind::kNumber, kLogNumberWidth, std::nullopt};
  };
  auto text = [](std::string_view name, int size) {
    return FieldDef{std::string(name), FieldKind::kText, size, std::nullopt};
  };
  // Keeps the order of kLogFieldNames and the log_field indexes; a field moved here must move
  // there too.
  return {number(kFieldN),        number(kFieldNdev),   number(kFieldMode),
          number(kFieldChan),     text(kFieldUnit, 25), text(kFieldIon, 25),
          text(kFieldValue, 25),  text(kFieldT, 25),    text(kFieldDevTime, 8),
          text(kFieldDevDate, 8), text(kFieldTime, 8),  text(kFieldDate, 8),
          text(kFieldNote, 255)};
}

std::string WholeWordTitle(std::string_view title) {
  std::string whole;
  whole.reserve(title.size());
  for (size_t i = 0; i < title.size(); ++i) {
    // A hyphen that is first or last in the title fails the bounds tests and is kept, as is one
    // after a blank.
    if (title[i] == '-' && i > 0 && title[i - 1] != ' ' && i + 1 < title.size() &&
        title[i + 1] == ' ') {
      while (i + 1 < title.size() && title[i + 1] == ' ') ++i;  // the break and its blanks
      continue;
    }
    whole.push_back(title[i]);
  }
  return whole;
}

std::string LogFieldTitle(std::string_view field) {
  for (const GridColumn& column : kGridColumns) {
    if (!EqualsIgnoringAsciiCase(column.field, field)) continue;
    return WholeWordTitle(column.title);
  }
  return std::string(field);
}

}  // namespace ionlog

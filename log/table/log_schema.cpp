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
  return {number(kFieldN),        number(kFieldNdev),   number(kFieldMode),
          number(kFieldChan),     text(kFieldUnit, 25), text(kFieldIon, 25),
          text(kFieldValue, 25),  text(kFieldT, 25),    text(kFieldDevTime, 8),
          text(kFieldDevDate, 8), text(kFieldTime, 8),  text(kFieldDate, 8),
          text(kFieldNote, 255)};
}

std::string LogFieldTitle(std::string_view field) {
  for (const GridColumn& column : kGridColumns) {
    if (!EqualsIgnoringAsciiCase(column.field, field)) continue;
    // The grid's titles break a word after a hyphen and a space ("Размер- ность").
    std::string title(column.title);
    for (size_t at = title.find("- "); at != std::string::npos; at = title.find("- ", at)) {
      title.erase(at, 2);
    }
    return title;
  }
  return std::string(field);
}

}  // namespace ionlog

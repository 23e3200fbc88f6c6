#include "log/table/log_schema.h"

#include <string>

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

}  // namespace ionlog

/*
 * Reads one INI switch as exact text, so "01" counts as off.
 */
#include "app/audit_settings.h"

namespace ionlog {

bool ReadAuditEnabled(const IniFile& ini) {
  const std::optional<std::string> value = ini.Get(kAuditSection, kAuditEnabledKey);
  return value && *value == "1";
}

}  // namespace ionlog

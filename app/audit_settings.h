#pragma once

// The optional section "Audit" of INI.ini, which turns the audit trail on for every table the
// program writes. The program never writes it (the operator does).
//
//   [Audit]
//   Enabled=1

#include <string_view>

#include "app/ini_file.h"

namespace ionlog {

inline constexpr std::string_view kAuditSection = "Audit";
inline constexpr std::string_view kAuditEnabledKey = "Enabled";

// True only for Enabled=1; a missing section or key, or any other value, leaves the trail off
// (a table whose journal exists is journaled all the same).
bool ReadAuditEnabled(const IniFile& ini);

}  // namespace ionlog

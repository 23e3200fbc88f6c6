#pragma once

// The optional section "Mirror" of INI.ini, after "Main", which names the PostgreSQL database the
// readings are copied to. The program never writes it (the operator does); "Main" is not touched.
//
//   [Mirror]
//   Service=lab            ; a service of pg_service.conf, or
//   Connection=host=db.lab dbname=ionlog user=bench   ; a connection string without password

#include <string>

#include "app/ini_file.h"

namespace ionlog {

inline constexpr std::string_view kMirrorSection = "Mirror";
inline constexpr std::string_view kMirrorServiceKey = "Service";
inline constexpr std::string_view kMirrorConnectionKey = "Connection";

struct MirrorSettings {
  std::string service;
  std::string connection;
  bool configured() const { return !service.empty() || !connection.empty(); }
};

// Both empty when the section or its keys are missing: the program then opens no connection.
MirrorSettings ReadMirrorSettings(const IniFile& ini);

}  // namespace ionlog

#pragma once

// Where the mirror sends the readings: a PostgreSQL server named by a libpq service
// (pg_service.conf) or by a connection string. Passwords never travel through the program: they
// come from libpq's password file (~/.pgpass or PGPASSFILE) only.

#include <string>
#include <utility>
#include <vector>

namespace ionlog {

struct MirrorTarget {
  std::string service;     // a service name of pg_service.conf, or
  std::string connection;  // a connection string (keyword=value or postgresql:// URI)

  bool configured() const { return !service.empty() || !connection.empty(); }
  // What the status texts call the server: the service name, or the connection string.
  std::string Name() const { return service.empty() ? connection : service; }
};

// Checks a target: exactly one of service and connection string; a connection string that libpq
// can read and that holds no password. Throws Error with the user's message otherwise.
void ValidateMirrorTarget(const MirrorTarget& target);

// The keyword/value pairs for PQconnectdbParams (the connection string is expanded by libpq, so
// no value is ever pasted into a string), with the program's application name.
std::vector<std::pair<std::string, std::string>> ConnectionParameters(
    const MirrorTarget& target, const std::string& application_name);

}  // namespace ionlog

#pragma once

// One log record as the mirror sends it: its origin (computer, port, table and record number),
// its texts as the table holds them, and whether it is marked deleted.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/dbf_table.h"
#include "log/table/log_schema.h"
#include "mirror/pg_connection.h"

namespace ionlog {

// Where the records of one local table come from. A table is known on the server by the
// computer, its absolute path and its birth: the computer's DATE and TIME of its first record,
// so that a new table made over the file of an old one (record numbers start at 1 again) never
// overwrites the old one's readings on the server.
// Its texts are cleaned (MirrorText) when it is made.
struct MirrorOrigin {
  std::string computer;
  std::string port;  // the serial port the program reads; empty when not known (a backfill)
  std::string table_path;
  std::string table_birth;
  std::string local_path;  // the file as this program opened it (not sent)
};

struct MirrorRow {
  int64_t recno = 0;
  bool deleted = false;
  std::array<std::string, kLogFieldCount> texts;  // in the order of LogFieldDefs()

  // A digest of texts and deleted flag: the server keeps it to tell changed records apart.
  int64_t ContentHash() const;
};

// Where the log fields sit in one table's records.
class MirrorFields {
 public:
  // Throws Error "Field not found: ..." when the table lacks a log field.
  explicit MirrorFields(const DbfTable& table);
  MirrorRow Read(const DbfTable& table, int64_t recno) const;
  // The birth of the table (see MirrorOrigin); empty while it has no record.
  std::string Birth(const DbfTable& table) const;

 private:
  std::array<int, kLogFieldCount> index_{};
};

// A text as the server's UTF8 database takes it: a table may hold broken UTF-8 (a text cut at
// its field's width inside a character, a damaged file) and NUL or other control bytes, which
// the server would refuse, holding up every row behind it; they become U+FFFD.
std::string MirrorText(std::string_view text);

// The path the server knows a table by: absolute and without "." or "..", in the system's own
// form (on Windows with '\\' between the names).
std::string MirrorTablePath(const std::string& path);

// The origin of a table open here.
MirrorOrigin MakeMirrorOrigin(const DbfTable& table, const std::string& computer,
                              const std::string& port);

// The parameters $1.. of the statement that stores one row (see mirror_store.cpp): origin,
// typed values (numbers, moments; NULL where a text does not read as one) and the texts.
std::vector<PgParam> MirrorRowParameters(const MirrorOrigin& origin, const MirrorRow& row);

// "YYYY-MM-DD hh:mm:ss" of a record's date and time texts, or NULL when they do not read.
PgParam MirrorTimestamp(const std::string& date, const std::string& time);

}  // namespace ionlog

#pragma once

// Whether a table's fields are the log table's: the program and the tool open a table as a log
// table only when it has them, so that a file of other fields is neither shown as blank rows nor
// written into (readings, a journal beside it, its header).

#include <string>
#include <vector>

#include "dbf/dbf_field.h"
#include "platform/error.h"

namespace ionlog {

// How a table's fields fall short of the log table's, each list in schema order: the log fields
// it lacks, and the ones it has with a kind that cannot hold what the log keeps in them (a text
// field for N, NDEV, MODE or CHAN; any other than a text field for the rest). Widths, the order
// of the fields and fields of the table's own do not count: a text is cut to its field and a
// number too wide for its field is marked, in any table.
struct LogFieldMismatch {
  std::vector<std::string> missing;
  std::vector<std::string> wrong_kind;
  bool empty() const { return missing.empty() && wrong_kind.empty(); }
};
LogFieldMismatch CompareWithLogFields(const std::vector<FieldInfo>& fields);

// A table refused because its fields are not the log table's. what() is the window's message,
// which names the file as given and what it lacks; EnglishReason() is the tool's, without the
// file ("Not a log table: the field NOTE is missing.").
class NotALogTableError : public Error {
 public:
  NotALogTableError(const std::string& path, LogFieldMismatch mismatch);
  const LogFieldMismatch& mismatch() const { return mismatch_; }
  std::string EnglishReason() const;

 private:
  LogFieldMismatch mismatch_;
};

// Throws NotALogTableError for `path` when `fields` are not the log table's.
void RequireLogFields(const std::string& path, const std::vector<FieldInfo>& fields);

}  // namespace ionlog

#pragma once

// Copies of a table: the active records written into a new table file.

#include <string>

#include "dbf/dbf_table.h"

namespace ionlog {

// Copies the active records of `source` into a new level-3 table file at `target`. The copy is
// made beside the target and replaces it only once complete, so a failure leaves no partial table
// and an existing target as it was. A target that a table of this or another process holds open
// is refused with "Unable to open file" and never touched. The copy's code page file says
// UTF-8. The source is left on Eof.
void CopyTableFile(DbfTable& source, const std::string& target);

}  // namespace ionlog

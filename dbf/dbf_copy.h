#pragma once

// Copies of a table: the active records written into a new table file.

#include <string>

#include "dbf/dbf_table.h"
#include "platform/progress.h"

namespace ionlog {

// Copies the active records of `source` into a new level-3 table file at `target`. The copy is
// made beside the target and replaces it only once complete, so a failure leaves no partial table
// and an existing target as it was. A target that a table of this or another process holds open
// is refused with "Unable to open file" and never touched. The copy's code page file says
// UTF-8. `progress` hears of the source's records walked (deleted ones count) and of the total
// once the copy is complete; a stop throws Cancelled, with no copy left and an existing target
// as it was. The source is left on Eof (where the walk stopped, when stopped).
void CopyTableFile(DbfTable& source, const std::string& target,
                   const ProgressCallback& progress = {});

}  // namespace ionlog

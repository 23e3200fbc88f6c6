#pragma once

// A walk over every stored record of a table split into runs of neighbouring records, walked
// side by side on threads of their own: each thread reads its run from the file in blocks and
// works on each block while it is still in that processor's cache, so that a walk of millions
// of records uses every processor the machine has.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "dbf/dbf_table.h"

namespace ionlog {

// How many runs a walk of `records` records is worth splitting into here: one per processor,
// at most `most`, and none shorter than `shortest` records (one run: no thread is started).
std::size_t WalkParts(int64_t records, std::size_t most = 4, int64_t shortest = 50000);

// The records of `table`, from the first to the last there are now, in `parts` runs of about
// equal length walked side by side (RunSideBySide: one thread a run, as many at once as there
// are processors). `walk(part, first, count, bytes)` gets each run's records in order, a block
// at a time: `count` stored records from record `first` on, one after another in `bytes`. The
// calls for one part all come from one thread. The first error a reading or a `walk` throws
// stops every run and is thrown again here, once all have stopped. While the walk lasts,
// nothing may change or close the table.
void WalkRecordsInParts(const DbfTable& table, std::size_t parts,
                        const std::function<void(std::size_t part, int64_t first, int64_t count,
                                                 const char* bytes)>& walk);

}  // namespace ionlog

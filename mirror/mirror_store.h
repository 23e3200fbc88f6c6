#pragma once

// What the mirror does on the server: store rows (a row stored before with the same content is
// left alone, so a second delivery changes nothing) and compare a whole local table with what
// the server holds of it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mirror/mirror_row.h"
#include "mirror/pg_connection.h"

namespace ionlog {

// Stores the rows of one origin in one transaction; all or none. Returns how many rows were new
// or changed on the server. Throws MirrorError.
int64_t StoreMirrorRows(PgConnection& connection, const MirrorOrigin& origin,
                        const std::vector<MirrorRow>& rows);

struct TableSyncCounts {
  int64_t records = 0;  // records of the local table, deleted ones included
  int64_t sent = 0;     // records the server lacked or held with other content
};

// Sends every record of the table at `path` (opened read-only, no lock) that the server lacks
// or holds with other content, in transactions of `batch` rows. `origin.port` is kept where the
// server knows it already. `progress` (may be empty) hears the rows still to send. Throws
// MirrorError for the server, Error for the local table.
TableSyncCounts SyncMirrorTable(PgConnection& connection, const MirrorOrigin& origin,
                                const std::string& path, size_t batch,
                                const std::function<void(int64_t remaining)>& progress = {});

}  // namespace ionlog

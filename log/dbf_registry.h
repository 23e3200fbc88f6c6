#pragma once

// The table files this process holds open, by device and inode, so that creating a table never
// truncates one of them whatever spelling of its path is used.

#include <cstdint>

namespace ionlog {

struct DbfFileId {
  uint64_t device = 0;
  uint64_t inode = 0;
};

void RegisterOpenDbf(DbfFileId id);
void UnregisterOpenDbf(DbfFileId id);
bool IsDbfOpenHere(DbfFileId id);

}  // namespace ionlog

#pragma once

// The table files this process holds open, by file identity, so that creating a table never
// truncates one of them whatever spelling of its path is used.

#include "platform/file.h"

namespace ionlog {

void RegisterOpenDbf(FileId id);
void UnregisterOpenDbf(FileId id);
bool IsDbfOpenHere(FileId id);

}  // namespace ionlog

/*
 * Keeps a count of open tables per file under one mutex, so a file stays listed until its last
 * holder unregisters.
 */
#include "log/dbf_registry.h"

#include <map>
#include <mutex>
#include <utility>

namespace ionlog {
namespace {

std::mutex registry_mutex;

std::map<std::pair<uint64_t, uint64_t>, int>& Registry() {
  static std::map<std::pair<uint64_t, uint64_t>, int> open_files;
  return open_files;
}

}  // namespace

void RegisterOpenDbf(DbfFileId id) {
  std::lock_guard lock(registry_mutex);
  // A new key starts at 0, so two opens of one file need two calls of UnregisterOpenDbf.
  ++Registry()[{id.device, id.inode}];
}

void UnregisterOpenDbf(DbfFileId id) {
  std::lock_guard lock(registry_mutex);
  auto& open_files = Registry();
  auto it = open_files.find({id.device, id.inode});
  if (it != open_files.end() && --it->second == 0) open_files.erase(it);
}

bool IsDbfOpenHere(DbfFileId id) {
  std::lock_guard lock(registry_mutex);
  return Registry().count({id.device, id.inode}) > 0;
}

}  // namespace ionlog

/*
 * Counts registrations per file identity under one mutex, so a file opened twice stays listed
 * until both are released.
 */
#include "dbf/dbf_registry.h"

#include <map>
#include <mutex>

namespace ionlog {
namespace {

std::mutex registry_mutex;

std::map<FileId, int>& Registry() {
  static std::map<FileId, int> open_files;
  return open_files;
}

}  // namespace

void RegisterOpenDbf(FileId id) {
  std::lock_guard lock(registry_mutex);
  ++Registry()[id];
}

void UnregisterOpenDbf(FileId id) {
  std::lock_guard lock(registry_mutex);
  auto& open_files = Registry();
  auto it = open_files.find(id);
  // Erased at zero because IsDbfOpenHere tests for presence, not for the count.
  if (it != open_files.end() && --it->second == 0) open_files.erase(it);
}

bool IsDbfOpenHere(FileId id) {
  std::lock_guard lock(registry_mutex);
  return Registry().count(id) > 0;
}

}  // namespace ionlog

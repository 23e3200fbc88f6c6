#include "dbf/dbf_walk_in_parts.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/side_by_side.h"

namespace ionlog {
namespace {

// Small enough to stay in a processor's own cache between the reading and the walk.
constexpr int64_t kBlockBytes = 128 * 1024;

}  // namespace

std::size_t WalkParts(int64_t records, std::size_t most, int64_t shortest) {
  const auto longest = static_cast<std::size_t>(std::max<int64_t>(1, records / shortest));
  return std::max<std::size_t>(1, std::min({ProcessorCount(), most, longest}));
}

void WalkRecordsInParts(const DbfTable& table, std::size_t parts,
                        const std::function<void(std::size_t part, int64_t first, int64_t count,
                                                 const char* bytes)>& walk) {
  const int64_t records = table.IsOpen() ? table.RecordCount() : 0;
  if (records == 0) return;
  const int64_t record_length = table.header().record_length;
  const int64_t per_block = std::max<int64_t>(1, kBlockBytes / record_length);
  parts = std::clamp<std::size_t>(parts, 1, static_cast<std::size_t>(records));

  // A part that fails stops the others at their next block.
  std::atomic<bool> stop = false;
  RunSideBySide(
      parts,
      [&](std::size_t part) {
        // Part p walks records [begin, end): the runs differ in length by one record at most.
        const int64_t begin =
            1 + records * static_cast<int64_t>(part) / static_cast<int64_t>(parts);
        const int64_t end =
            1 + records * static_cast<int64_t>(part + 1) / static_cast<int64_t>(parts);
        try {
          std::vector<char> block(static_cast<std::size_t>(per_block * record_length));
          for (int64_t first = begin; first < end && !stop; first += per_block) {
            const int64_t count = std::min(per_block, end - first);
            table.ReadStoredRecords(first, count, block.data());
            walk(part, first, count, block.data());
          }
        } catch (...) {
          stop = true;
          throw;
        }
      },
      parts);
}

}  // namespace ionlog

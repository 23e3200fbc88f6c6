#pragma once

// A journal read for a list a person scrolls through: the file's bytes kept once, each line's
// place, kind and record noted, and its entry parsed again only when it is shown. A journal of
// millions of appended readings costs its bytes and a few words per line, not an object per cell.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/audit/audit_entry.h"

namespace ionlog {

class AuditTrail {
 public:
  struct Line {
    size_t offset = 0;
    size_t length = 0;     // without the line end
    int64_t record = 0;    // record= of the entry; for a clear its records=; 0 without one
    bool reading = false;  // an entry of one reading: append, existing or recovered
    bool clear = false;    // a clear: every record up to `record` deleted
  };

  // Reads the journal at `journal_path`: nothing when there is none; throws Error (Russian)
  // when it cannot be read.
  static std::optional<AuditTrail> Read(const std::string& journal_path);
  // The trail of the journal text `bytes`.
  static AuditTrail FromBytes(std::string bytes);

  size_t size() const { return lines_.size(); }
  const Line& line(size_t index) const { return lines_[index]; }
  std::string_view Text(size_t index) const;
  // The entry of line `index`, parsed now; nothing, with the reason, when it is not one.
  std::optional<AuditEntry> Entry(size_t index, std::string& reason) const;
  // Whether line `index` is about record `record`: its edit, deletion or reading, or a clear
  // that took it.
  bool Touches(size_t index, int64_t record) const;

 private:
  std::string bytes_;
  std::vector<Line> lines_;
};

}  // namespace ionlog

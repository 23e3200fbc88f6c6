#pragma once

// The tool's hooks into the PostgreSQL mirror, which a build may leave out
// (mirror_command.cpp with it, mirror_absent.cpp without).

#include <memory>
#include <string>

#include "log/table/log_table.h"

namespace ionlog::tool {

// The mirror of one collect run: follows the log table from its creation to its end and reports
// its state on stderr.
class CollectMirror {
 public:
  virtual ~CollectMirror() = default;
  // Waits up to `seconds` for the rows still waiting and reports what is left; false when some
  // rows did not reach the server (they stay in the table for the next comparison).
  virtual bool Finish(int seconds) = 0;
};

// Whether this build has the mirror.
bool MirrorBuilt();

// Starts mirroring `table` to the libpq service `service`; throws Error when the mirror cannot
// start (no mirror in this build, a wrong name). Call before the table is opened.
std::unique_ptr<CollectMirror> StartCollectMirror(const std::string& service, LogTable& table,
                                                  const std::string& port);

}  // namespace ionlog::tool

#pragma once

// Follows the open log table and hands the mirror every record appended, edited or deleted, and
// a comparison of the whole table when it is opened or changed in bulk (a clear); for a journaled
// table also every entry of its audit journal, and a comparison of the journal when it is opened.
// Runs on the thread that owns the log table; it reads the one record a notice names and never
// waits for the server.

#include <memory>
#include <string>
#include <string_view>

#include "log/table/log_table.h"
#include "mirror/mirror.h"
#include "mirror/mirror_row.h"

namespace ionlog {

class LogMirror : public LogTableObserver {
 public:
  LogMirror(LogTable& log, Mirror& mirror, std::string computer);
  ~LogMirror() override;
  LogMirror(const LogMirror&) = delete;
  LogMirror& operator=(const LogMirror&) = delete;

  // The serial port the readings come from, stored with the rows sent from now on.
  void set_port(const std::string& port);

  void LogTableOpened(const std::string& path) override;
  void LogTableClosed() override;
  void LogTableReset() override;
  void LogRecordAppended(int64_t recno) override;
  void LogRecordChanged(int64_t recno) override;
  void LogRecordDeleted(int64_t recno) override;
  void LogAuditEntryWritten(std::string_view line) override;

 private:
  // Starts following the open table; a table without the log fields is not mirrored.
  void Follow();
  void SendRecord(int64_t recno);

  LogTable& log_;
  Mirror& mirror_;
  const std::string computer_;
  std::string port_;
  std::unique_ptr<MirrorFields> fields_;  // null: no log table open
  std::shared_ptr<const MirrorOrigin> origin_;
  std::shared_ptr<const MirrorJournalOrigin> journal_;  // null: the table is not journaled
};

}  // namespace ionlog

#include "mirror/log_mirror.h"

#include <utility>

#include "platform/error.h"

namespace ionlog {

LogMirror::LogMirror(LogTable& log, Mirror& mirror, std::string computer)
    : log_(log), mirror_(mirror), computer_(std::move(computer)) {
  log_.AddObserver(this);
  if (log_.IsOpen()) {
    Follow();
    LogTableReset();
  }
}

LogMirror::~LogMirror() { log_.RemoveObserver(this); }

void LogMirror::set_port(const std::string& port) {
  port_ = MirrorText(port);
  if (origin_) {
    auto origin = std::make_shared<MirrorOrigin>(*origin_);
    origin->port = port_;
    origin_ = std::move(origin);
  }
}

void LogMirror::Follow() {
  fields_.reset();
  origin_.reset();
  journal_.reset();
  if (log_.IsAudited()) {
    journal_ = std::make_shared<MirrorJournalOrigin>(
        MakeMirrorJournalOrigin(log_.table().path(), computer_, log_.journal().first_hash()));
    // The entries written while the table was opened, and any an earlier session left unsent.
    mirror_.CompareJournal(journal_);
  }
  try {
    const DbfTable& table = log_.table();
    fields_ = std::make_unique<MirrorFields>(table);
    origin_ = std::make_shared<MirrorOrigin>(MakeMirrorOrigin(table, computer_, port_));
  } catch (const Error&) {
    fields_.reset();  // not a log table
  }
}

// The open's reset notice, which follows, starts the comparison.
void LogMirror::LogTableOpened(const std::string& /*path*/) { Follow(); }

void LogMirror::LogTableClosed() {
  fields_.reset();
  origin_.reset();
  journal_.reset();
}

void LogMirror::LogTableReset() {
  if (!fields_ || !log_.IsOpen()) return;
  // The birth stays that of the open: an edit of the first record's date does not move the
  // table to another name on the server while it is open.
  if (!origin_->table_birth.empty()) mirror_.Compare(origin_);
}

void LogMirror::LogRecordAppended(int64_t recno) { SendRecord(recno); }

void LogMirror::LogRecordChanged(int64_t recno) { SendRecord(recno); }

void LogMirror::LogRecordDeleted(int64_t recno) { SendRecord(recno); }

void LogMirror::LogAuditEntryWritten(std::string_view line) {
  if (!journal_) return;
  std::optional<MirrorAuditEntry> entry = MirrorAuditEntryFromLine(line);
  if (entry) mirror_.SendEntry(journal_, std::move(*entry));
}

void LogMirror::SendRecord(int64_t recno) {
  if (!fields_ || !log_.IsOpen()) return;
  try {
    const DbfTable& table = log_.table();
    if (origin_->table_birth.empty()) {
      // The first record of a new table names it.
      auto origin = std::make_shared<MirrorOrigin>(*origin_);
      origin->table_birth = MirrorText(fields_->Birth(table));
      origin_ = std::move(origin);
    }
    mirror_.Send(origin_, fields_->Read(table, recno));
  } catch (const Error&) {
    // The record cannot be read back: it is on the disk all the same, and the next comparison
    // of the table finds it.
  }
}

}  // namespace ionlog

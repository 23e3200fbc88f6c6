#pragma once

// The log table: the one open table of readings, its lifecycle, the numbering of new records and
// the hold ("freeze") of the grid's updates while a worker runs.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/dbf_table.h"
#include "device/protocol/record_values.h"
#include "log/audit/audit_journal.h"
#include "log/audit/audit_verify.h"
#include "log/table/log_settings_sink.h"
#include "platform/local_time.h"

namespace ionlog {

// Views of the log table (the grid model, the window) follow it through these notices. The data
// notices are held while the controls are disabled and delivered when they are enabled again.
class LogTableObserver {
 public:
  virtual ~LogTableObserver() = default;
  // A table was opened, with the path exactly as the caller gave it (delivered at once).
  virtual void LogTableOpened(const std::string& /*path*/) {}
  // The open table was closed, by a close or before another create or open, which may then
  // fail and leave none open (delivered at once).
  virtual void LogTableClosed() {}
  // The whole content may have changed (open, close, clear, or too much held at once).
  virtual void LogTableReset() {}
  virtual void LogRecordAppended(int64_t /*recno*/) {}
  virtual void LogRecordChanged(int64_t /*recno*/) {}
  virtual void LogRecordDeleted(int64_t /*recno*/) {}
  // The table's current record is now `recno` (0: none).
  virtual void LogCurrentChanged(int64_t /*recno*/) {}
  // An entry of the open table's audit journal reached the disk: its line without the line end
  // (delivered at once; the entries written while a table is opened are not told).
  virtual void LogAuditEntryWritten(std::string_view /*line*/) {}
  // The findings of the open table's check against its journal changed (delivered at once).
  virtual void LogAuditFindingsChanged() {}
};

class LogTable {
 public:
  using Clock = std::function<LocalDateTime()>;

  // `data_folder` holds the dated folders of default tables; `settings` receives `DB`
  // (may be null). `clock` names the dated folder.
  LogTable(std::string data_folder, LogSettingsSink* settings, Clock clock = CurrentLocalDateTime);
  ~LogTable();
  LogTable(const LogTable&) = delete;
  LogTable& operator=(const LogTable&) = delete;

  // The audit trail. With `enabled`, every table this object creates or opens gets a journal
  // beside it (log/audit); a table whose journal exists is journaled whatever `enabled` says.
  struct AuditSettings {
    bool enabled = false;
    AuditIdentity identity;
    AuditNow now;  // null: the computer's clock
  };
  void SetAuditSettings(AuditSettings settings) { audit_ = std::move(settings); }
  // Whether the open table is journaled.
  bool IsAudited() const { return journal_.IsOpen(); }
  // The open table's journal (open only when IsAudited()).
  const AuditJournal& journal() const { return journal_; }
  // The changes the open table's journal records (log/audit/audit_history.h); null when the
  // table is not journaled. Still there after an entry failed to be written, which closes the
  // journal: what was journaled stays true.
  const AuditHistory* audit_history() const {
    return table_.IsOpen() && journaled_ ? &journal_.history() : nullptr;
  }
  // The open table's journal file; empty when the table is not journaled.
  std::string AuditJournalFile() const { return audit_history() ? journal_.path() : std::string(); }
  // What a check of the open table against its journal (VerifyAuditTrail on a reader of its own)
  // covers when started now: the journal as written so far and the records the table holds, so
  // that readings appended meanwhile are left to the next check.
  AuditVerifyScope AuditCheckScope() const;
  // The findings of such a check, handed over by whoever ran it (the window, when it opens a
  // journaled table); none before, and forgotten when the table closes. An edit of a cell whose
  // field the table holds otherwise than the journal journals the journal's text as the old one
  // and the table's as found=, so that the chain of texts stays the journal's and the next check
  // still names the change made outside the program.
  void SetAuditFindings(std::vector<AuditFinding> findings);
  const AuditFindings& audit_findings() const { return audit_findings_; }

  void AddObserver(LogTableObserver* observer);
  void RemoveObserver(LogTableObserver* observer);

  // Creates an empty log table at `path` (the dated default when empty), replacing any file of
  // that name, and opens it. Returns the path used.
  std::string CreateLogTable(const std::string& path);
  // Opens the table file for reading and writing, others denied writing. A table whose fields
  // are not the log table's is refused (NotALogTableError) before anything is written to it or
  // beside it. On failure no table is open and `DB` is left as it was.
  void OpenLogTable(const std::string& path);
  void CloseLogTable();
  // Appends one reading with the next running number and the initial note, flushed to the disk.
  void AppendLogRecord(const RecordValues& values);
  // Logging into the open table started or stopped on `port`: journaled when audited (stop
  // names the factory number of the last reading appended since the start).
  void NoteLoggingStarted(const std::string& port);
  void NoteLoggingStopped(const std::string& port);
  // Clear: marks every active record deleted, with one flush at the end.
  void ClearLogTable();
  // Save as .dbf: copies the active records into a new table `target` (CopyTableFile), then
  // NoteCopiedTo.
  void CopyLogTableTo(const std::string& target);
  // A copy of this table's active records was written to `target` (the window copies on a thread
  // of its own over a reader): a journaled table journals the copy, and the copy's journal starts
  // from this one's last hash.
  void NoteCopiedTo(const std::string& target);

  bool IsOpen() const { return table_.IsOpen(); }
  // Reading access for clearing and export; after changing records through it call
  // RecordsChanged().
  DbfTable& table() { return table_; }
  const DbfTable& table() const { return table_; }
  void RecordsChanged();

  // Disable/enable the table's visual controls. Holds nest: data notices are kept back until
  // every hold has been released (the count never goes below zero).
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return freeze_count_ > 0; }
  int freeze_count() const { return freeze_count_; }

  // Record access for the grid. Reads do not move the current record.
  std::vector<int64_t> ActiveRecordNumbers() const;
  std::vector<std::string> ReadRecordTexts(int64_t recno) const;
  // Writes one field of record `recno` through Edit, SetField and Post; the record becomes the
  // current one. A text for a numeric field must be a whole number (or empty for no value).
  void SetFieldText(int64_t recno, std::string_view field, const std::string& text);
  // Marks record `recno` deleted.
  void DeleteRecord(int64_t recno);
  // Makes `recno` the current record (the grid's selected row) without a notice.
  void SetCurrent(int64_t recno);
  // Makes the first active record current, if any, and tells the views.
  void First();
  int64_t RecNo() const { return table_.IsOpen() ? table_.RecNo() : 0; }

 private:
  enum class Notice { kReset, kAppended, kChanged, kDeleted };
  struct HeldNotice {
    Notice notice;
    int64_t recno;
  };

  // Tells the views that the table is closed (also when closing it failed: it is closed then).
  void TellClosed();
  void Notify(Notice notice, int64_t recno = 0);
  void NotifyCurrent();
  void Deliver(Notice notice, int64_t recno);
  void RequireOpen() const;
  void Open(const std::string& path, bool created);
  // Opens the journal of the table just opened, when there is one or the trail is on.
  void StartJournal(bool created);
  // Posts the record being appended with its journal entry.
  void PostJournaledAppend();
  // The entry of the current record: its number, the digest of its bytes and its texts.
  void JournalRecord(std::string_view kind, bool flush);
  // What the journal last has of field `name` of record `recno`, whose table text is `held`.
  std::string JournaledText(int64_t recno, const std::string& name, const std::string& held) const;
  void TellFindingsChanged();

  std::string data_folder_;
  LogSettingsSink* settings_;
  Clock clock_;
  DbfTable table_;
  // Level and language byte that the next created table gets: those of the table opened last.
  int level_ = 3;
  uint8_t language_byte_ = 0;
  int freeze_count_ = 0;
  std::vector<HeldNotice> held_;
  bool current_held_ = false;
  std::vector<LogTableObserver*> observers_;
  AuditSettings audit_;
  AuditJournal journal_;
  bool journaled_ = false;         // the open table's journal was opened
  AuditFindings audit_findings_;
  std::string meter_since_start_;  // NDEV of the last reading since NoteLoggingStarted
};

}  // namespace ionlog

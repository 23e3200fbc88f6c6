#include "log/table/log_table.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "dbf/dbf_code_page.h"
#include "dbf/dbf_copy.h"
#include "log/audit/audit_record.h"
#include "log/table/log_fields_check.h"
#include "log/table/log_names.h"
#include "log/table/log_schema.h"
#include "platform/error.h"
#include "platform/parse.h"

namespace ionlog {
namespace {

// More held notices than this are delivered as one reset: re-reading is then cheaper.
constexpr size_t kMaxHeldNotices = 256;

int64_t AsWholeNumber(const FieldValue& value) {
  if (const auto* number = std::get_if<int64_t>(&value)) return *number;
  if (const auto* real = std::get_if<double>(&value)) {
    return std::isfinite(*real) ? static_cast<int64_t>(*real) : 0;
  }
  if (const auto* text = std::get_if<std::string>(&value)) {
    std::string_view digits = *text;
    while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
    return ParseWholeNumber(digits).value_or(0);
  }
  return 0;
}

FieldValue OptionalText(const std::optional<std::string>& text) {
  if (!text) return std::monostate{};
  return *text;
}

// The platform's directory separator for a path that may carry the other one.
std::string NormaliseSeparators(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace

LogTable::LogTable(std::string data_folder, LogSettingsSink* settings, Clock clock)
    : data_folder_(std::move(data_folder)), settings_(settings), clock_(std::move(clock)) {}

LogTable::~LogTable() = default;  // DbfTable closes its file

void LogTable::AddObserver(LogTableObserver* observer) { observers_.push_back(observer); }

void LogTable::RemoveObserver(LogTableObserver* observer) { std::erase(observers_, observer); }

std::string LogTable::CreateLogTable(const std::string& path) {
  const std::string used = path.empty() ? MakeDefaultTablePath(data_folder_, clock_()) : path;
  CloseLogTable();
  DbfTable::Create(NormaliseSeparators(used), level_, language_byte_, LogFieldDefs());
  WriteUtf8CodePageFile(NormaliseSeparators(used));
  Open(used, true);
  return used;
}

void LogTable::OpenLogTable(const std::string& path) { Open(path, false); }

void LogTable::Open(const std::string& path, bool created) {
  CloseLogTable();
  // A table of other fields is refused before the open writes its header, and before a journal
  // is begun beside it: someone else's file stays as it was.
  table_.Open(NormaliseSeparators(path), OpenMode::kExclusive,
              [&path](const std::vector<FieldInfo>& fields) { RequireLogFields(path, fields); });
  try {
    StartJournal(created);
  } catch (...) {
    // A table that must be journaled is not written without its journal.
    journal_.Close();
    journaled_ = false;
    table_.Close();
    throw;
  }
  if (journal_.IsOpen()) {
    journal_.set_written([this](std::string_view line) {
      for (LogTableObserver* observer : observers_) observer->LogAuditEntryWritten(line);
    });
  }
  level_ = table_.level();
  language_byte_ = table_.level() == 4 ? table_.language_byte() : 0;
  if (settings_ != nullptr) settings_->SetStoredValue(std::string(kDbSettingName), path);
  for (LogTableObserver* observer : observers_) observer->LogTableOpened(path);
  Notify(Notice::kReset);
  NotifyCurrent();
}

void LogTable::StartJournal(bool created) {
  meter_since_start_.clear();
  const std::string& path = table_.path();
  if (!audit_.enabled && !AuditJournalExists(path)) return;
  AuditIdentity by = audit_.identity;
  // A journal found with no settings given still names who changed the table.
  if (by.computer.empty() && by.user.empty()) by = CurrentAuditIdentity(by.program);
  journal_.Open(path, std::move(by), audit_.now);
  journaled_ = true;
  if (created) {
    journal_.Write(audit_kind::kCreate, {});
    return;
  }
  const int64_t count = table_.RecordCount();
  const bool began = journal_.had_entries();
  const int64_t highest = journal_.highest_record();
  const bool ended_on_append = journal_.last_kind() == audit_kind::kAppend;
  journal_.Write(audit_kind::kOpen, {{"records", std::to_string(count)}}, false);
  if (!began) {
    JournalExistingRecords(journal_, table_);
  } else if (count == highest + 1) {
    // Appended just before a crash, before its entry reached the disk: found, and said so.
    table_.GoTo(count);
    journal_.Write(audit_kind::kRecovered, AuditRecordDetails(table_), false);
  } else if (count == highest - 1 && ended_on_append) {
    // The two files of an append are flushed at once: a crash can also keep the entry and lose
    // the record. Said so; the next reading takes the record's number again.
    journal_.Write(audit_kind::kLost, {{"record", std::to_string(highest)}}, false);
  }
  journal_.Flush();
  table_.First();
}

void LogTable::PostJournaledAppend() {
  // The entry is written from the record about to be posted, then the table's write and flush
  // run while the journal flushes on its own thread: the append waits for the longer of the two
  // flushes, not for both.
  const int64_t recno = table_.RecordCount() + 1;
  journal_.Write(audit_kind::kAppend, AuditRecordDetails(table_, recno), false);
  try {
    journal_.FlushAlongside([this] { table_.Post(); });
  } catch (...) {
    // A failed append leaves the table as it was: the journal says its entry came to nothing.
    if (table_.RecordCount() < recno && journal_.IsOpen()) {
      try {
        journal_.Write(audit_kind::kLost, {{"record", std::to_string(recno)}});
      } catch (...) {
        // The journal is closed by its own failure; the append's error is the one to report.
      }
    }
    throw;
  }
}

void LogTable::JournalRecord(std::string_view kind, bool flush) {
  journal_.Write(kind, AuditRecordDetails(table_), flush);
}

void LogTable::CloseLogTable() {
  journal_.Close();
  journaled_ = false;
  if (!audit_findings_.empty()) {
    audit_findings_ = AuditFindings();
    TellFindingsChanged();
  }
  if (!table_.IsOpen()) return;
  // The layer leaves the table closed even when writing the header back fails.
  try {
    table_.Close();
  } catch (...) {
    TellClosed();
    throw;
  }
  TellClosed();
}

AuditVerifyScope LogTable::AuditCheckScope() const {
  AuditVerifyScope scope;
  scope.journal_bytes = journal_.IsOpen() ? journal_.size() : 0;
  scope.records = table_.IsOpen() ? table_.RecordCount() : 0;
  return scope;
}

void LogTable::SetAuditFindings(std::vector<AuditFinding> findings) {
  audit_findings_ = AuditFindings(std::move(findings));
  TellFindingsChanged();
}

void LogTable::TellFindingsChanged() {
  for (LogTableObserver* observer : observers_) observer->LogAuditFindingsChanged();
}

std::string LogTable::JournaledText(int64_t recno, const std::string& name,
                                    const std::string& held) const {
  if (const std::string* text = audit_findings_.JournalText(recno, name)) return *text;
  // A cell edited through the program and changed since is known without a check.
  const std::vector<const AuditEntry*> edits = journal_.history().EditsOf(recno, name);
  if (!edits.empty()) return std::string(edits.back()->Detail("new").value_or(""));
  return held;
}

void LogTable::TellClosed() {
  for (LogTableObserver* observer : observers_) observer->LogTableClosed();
  RecordsChanged();
}

void LogTable::RequireOpen() const {
  if (!table_.IsOpen()) throw Error("No log table is open.");
}

void LogTable::AppendLogRecord(const RecordValues& values) {
  RequireOpen();
  table_.Last();
  const int64_t last_number = table_.RecNo() > 0 ? AsWholeNumber(table_.GetField(kFieldN)) : 0;
  table_.Append();
  try {
    table_.SetField(kFieldN, last_number + 1);
    table_.SetField(kFieldNdev, int64_t{values.ndev});
    table_.SetField(kFieldMode, int64_t{values.mode});
    table_.SetField(kFieldChan, int64_t{values.chan});
    table_.SetField(kFieldUnit, values.unit);
    table_.SetField(kFieldIon, values.ion);
    table_.SetField(kFieldValue, OptionalText(values.value));
    table_.SetField(kFieldT, OptionalText(values.t));
    table_.SetField(kFieldDevTime, OptionalText(values.dev_time));
    table_.SetField(kFieldDevDate, OptionalText(values.dev_date));
    table_.SetField(kFieldTime, values.time);
    table_.SetField(kFieldDate, values.date);
    table_.SetField(kFieldNote, std::string(kDefaultNote));
    if (journal_.IsOpen()) {
      PostJournaledAppend();
      meter_since_start_ = std::to_string(values.ndev);
    } else {
      table_.Post();
    }
  } catch (...) {
    if (table_.IsEditing()) table_.Cancel();
    throw;
  }
  Notify(Notice::kAppended, table_.RecNo());
  // While a worker holds the grid, the new record is shown by releasing the hold for one redraw.
  if (freeze_count_ > 0) {
    EnableControls();
    DisableControls();
  } else {
    NotifyCurrent();
  }
}

void LogTable::NoteLoggingStarted(const std::string& port) {
  meter_since_start_.clear();
  if (journal_.IsOpen()) journal_.Write(audit_kind::kStart, {{"port", port}});
}

void LogTable::NoteLoggingStopped(const std::string& port) {
  if (journal_.IsOpen()) {
    journal_.Write(audit_kind::kStop, {{"port", port}, {"meter", meter_since_start_}});
  }
}

void LogTable::ClearLogTable() {
  if (!table_.IsOpen()) return;
  DisableControls();
  table_.set_sync_each_post(false);
  try {
    for (table_.First(); !table_.Eof();) table_.Delete();
    table_.Flush();
    if (journal_.IsOpen()) {
      journal_.Write(audit_kind::kClear, {{"records", std::to_string(table_.RecordCount())}});
    }
  } catch (...) {
    table_.set_sync_each_post(true);
    RecordsChanged();
    EnableControls();
    throw;
  }
  table_.set_sync_each_post(true);
  RecordsChanged();
  EnableControls();
}

void LogTable::CopyLogTableTo(const std::string& target) {
  RequireOpen();
  CopyTableFile(table_, target);
  NoteCopiedTo(target);
}

void LogTable::NoteCopiedTo(const std::string& target) {
  RequireOpen();
  if (!journal_.IsOpen()) return;
  journal_.Write(audit_kind::kSaveAs, {{"target", target}});
  JournalCopy(target, table_.path(), audit_.identity, audit_.now);
}

void LogTable::RecordsChanged() {
  Notify(Notice::kReset);
  NotifyCurrent();
}

void LogTable::DisableControls() { ++freeze_count_; }

void LogTable::EnableControls() {
  if (freeze_count_ == 0) return;
  if (--freeze_count_ > 0) return;
  std::vector<HeldNotice> held = std::move(held_);
  held_.clear();
  const bool reset = std::any_of(held.begin(), held.end(),
                                 [](const HeldNotice& h) { return h.notice == Notice::kReset; });
  if (reset || held.size() > kMaxHeldNotices) {
    Deliver(Notice::kReset, 0);
  } else {
    for (const HeldNotice& h : held) Deliver(h.notice, h.recno);
  }
  if (std::exchange(current_held_, false) || !held.empty()) NotifyCurrent();
}

std::vector<int64_t> LogTable::ActiveRecordNumbers() const {
  if (!table_.IsOpen()) return {};
  return table_.ActiveRecordNumbers();
}

std::vector<std::string> LogTable::ReadRecordTexts(int64_t recno) const {
  RequireOpen();
  return table_.ReadRecordTexts(recno);
}

void LogTable::SetFieldText(int64_t recno, std::string_view field, const std::string& text) {
  RequireOpen();
  table_.GoTo(recno);
  const std::string old_bytes(journal_.IsOpen() ? table_.CurrentRecordBytes() : "");
  const std::string held = journal_.IsOpen() ? table_.GetFieldText(field) : "";
  const std::string name = journal_.IsOpen() ? table_.fields()[table_.FieldIndex(field)].name : "";
  // The old text is the journal's: a change made outside the program is journaled as found.
  const std::string old_text = journal_.IsOpen() ? JournaledText(recno, name, held) : "";
  table_.Edit();
  try {
    table_.SetField(field, text);
    table_.Post();
  } catch (...) {
    if (table_.IsEditing()) table_.Cancel();
    throw;
  }
  if (journal_.IsOpen() && table_.CurrentRecordBytes() != old_bytes) {
    AuditDetails details = AuditRecordDetails(table_);
    AuditDetails entry = {
        details[0], {"field", name}, {"old", old_text}, {"new", table_.GetFieldText(field)}};
    if (held != old_text) entry.emplace_back("found", held);
    entry.push_back(details[1]);
    journal_.Write(audit_kind::kEdit, std::move(entry));
    if (held != old_text) {
      audit_findings_.NoteEdit(recno, name, held, old_text, journal_.line_count());
      TellFindingsChanged();
    }
  }
  Notify(Notice::kChanged, recno);
}

void LogTable::DeleteRecord(int64_t recno) {
  RequireOpen();
  table_.GoTo(recno);
  const bool was_deleted = table_.IsDeleted(recno);
  table_.Delete();
  if (journal_.IsOpen() && !was_deleted) {
    journal_.Write(audit_kind::kDelete, {{"record", std::to_string(recno)}});
  }
  Notify(Notice::kDeleted, recno);
  NotifyCurrent();
}

void LogTable::SetCurrent(int64_t recno) {
  RequireOpen();
  table_.GoTo(recno);
}

void LogTable::First() {
  if (!table_.IsOpen()) return;
  table_.First();
  NotifyCurrent();
}

void LogTable::Notify(Notice notice, int64_t recno) {
  if (freeze_count_ > 0) {
    held_.push_back({notice, recno});
    return;
  }
  Deliver(notice, recno);
}

void LogTable::NotifyCurrent() {
  if (freeze_count_ > 0) {
    current_held_ = true;
    return;
  }
  for (LogTableObserver* observer : observers_) observer->LogCurrentChanged(RecNo());
}

void LogTable::Deliver(Notice notice, int64_t recno) {
  for (LogTableObserver* observer : observers_) {
    switch (notice) {
      case Notice::kReset:
        observer->LogTableReset();
        break;
      case Notice::kAppended:
        observer->LogRecordAppended(recno);
        break;
      case Notice::kChanged:
        observer->LogRecordChanged(recno);
        break;
      case Notice::kDeleted:
        observer->LogRecordDeleted(recno);
        break;
    }
  }
}

}  // namespace ionlog

#pragma once

// The check of a journaled table against its journal when the window opens it: the check of
// `ionlog-tool audit --verify` (VerifyAuditTrail), run on a thread of its own over read-only
// handles of its own while the window stays usable. It covers the journal and the records as they
// were at the opening (LogTable::AuditCheckScope), so readings logged meanwhile change nothing.
// Its findings go to the log table (LogTable::SetAuditFindings: the grid's marks, the journal's
// texts of later edits, "История изменений") and a message gives their count and the first. A
// result that arrives after its table was closed or another opened is dropped; one that an edit,
// deletion or Clear journaled meanwhile may have overtaken is dropped and the check run again.

#include <QObject>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "log/table/log_table.h"

class QWidget;

namespace ionlog {

class Dialogs;

class AuditCheck : public QObject, private LogTableObserver {
  Q_OBJECT

 public:
  // `window`: the message's parent; `log`: the table it follows.
  AuditCheck(QWidget* window, LogTable* log, Dialogs* dialogs);
  // Stops a running check and waits for its thread.
  ~AuditCheck() override;
  AuditCheck(const AuditCheck&) = delete;
  AuditCheck& operator=(const AuditCheck&) = delete;

  // Whether a check has started whose result has not been taken in yet.
  bool checking() const { return checking_; }
  // Waits for the running check (and any it starts again) and takes in its result there and
  // then, as the event loop would (for tests, which then need no timing).
  void WaitForResult();

 private:
  struct Outcome;

  void LogTableOpened(const std::string& path) override;
  void LogTableClosed() override;
  void LogAuditEntryWritten(std::string_view line) override;

  void Start();
  // Ends a running check at its next step; its result, if already on its way, is dropped.
  void Stop();
  void Take(uint64_t generation, const std::shared_ptr<Outcome>& outcome);

  QWidget* window_;
  LogTable* log_;
  Dialogs* dialogs_;
  std::thread thread_;
  std::shared_ptr<std::atomic<bool>> cancel_;
  uint64_t generation_ = 0;  // of the running check: a result of another one is dropped
  bool checking_ = false;
  bool overtaken_ = false;  // a change of the records was journaled while the check ran
};

}  // namespace ionlog

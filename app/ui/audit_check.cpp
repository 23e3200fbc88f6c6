#include "app/ui/audit_check.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <exception>
#include <utility>

#include "log/audit/audit_entry.h"
#include "log/audit/audit_verify.h"
#include "log/table/audit_finding_text.h"
#include "platform/progress.h"
#include "widgets/dialogs.h"

namespace ionlog {
namespace {

// Whether a journal entry changes records the check has read: an edit, a deletion or Clear.
// Appended readings lie past the check's scope.
bool ChangesRecords(std::string_view line) {
  std::string kind;
  if (const std::optional<AuditLineHead> head = ScanAuditLine(line)) {
    kind = head->kind;
  } else {
    std::string reason;
    if (const std::optional<AuditEntry> entry = ParseAuditLine(line, reason)) kind = entry->kind;
  }
  return kind == audit_kind::kEdit || kind == audit_kind::kDelete || kind == audit_kind::kClear;
}

}  // namespace

struct AuditCheck::Outcome {
  AuditVerification verification;
  std::string error;  // the check could not be made
};

AuditCheck::AuditCheck(QWidget* window, LogTable* log, Dialogs* dialogs)
    : window_(window), log_(log), dialogs_(dialogs) {
  setObjectName(QStringLiteral("AuditCheck"));
  log_->AddObserver(this);
}

AuditCheck::~AuditCheck() {
  Stop();
  log_->RemoveObserver(this);
}

void AuditCheck::LogTableOpened(const std::string& /*path*/) {
  Stop();
  // A table New has just made starts its journal afresh: there is nothing to check.
  if (log_->IsAudited() && log_->journal().last_kind() != audit_kind::kCreate) Start();
}

void AuditCheck::LogTableClosed() { Stop(); }

void AuditCheck::LogAuditEntryWritten(std::string_view line) {
  if (checking_ && ChangesRecords(line)) overtaken_ = true;
}

void AuditCheck::Start() {
  Stop();
  const std::string path = log_->table().path();
  const AuditVerifyScope scope = log_->AuditCheckScope();
  const uint64_t generation = ++generation_;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  cancel_ = cancel;
  checking_ = true;
  overtaken_ = false;
  thread_ = std::thread([this, path, scope, cancel, generation] {
    auto outcome = std::make_shared<Outcome>();
    const ProgressCallback go_on = [&cancel](int64_t, int64_t) { return !cancel->load(); };
    AuditVerifyScope checked = scope;
    checked.progress = &go_on;
    try {
      outcome->verification = VerifyAuditTrail(path, checked);
    } catch (const Cancelled&) {
      return;  // stopped: nobody waits for the result
    } catch (const std::exception& error) {
      outcome->error = error.what();
    }
    if (cancel->load()) return;
    // Handed to the GUI thread, where this object lives; Stop joins this thread before the
    // object goes, and a result still queued then goes with it.
    QMetaObject::invokeMethod(
        this, [this, generation, outcome] { Take(generation, outcome); }, Qt::QueuedConnection);
  });
}

void AuditCheck::Stop() {
  ++generation_;
  checking_ = false;
  overtaken_ = false;
  if (cancel_) cancel_->store(true);
  if (thread_.joinable()) thread_.join();
  cancel_.reset();
}

void AuditCheck::Take(uint64_t generation, const std::shared_ptr<Outcome>& outcome) {
  if (generation != generation_ || !checking_) return;  // its table was closed or replaced
  if (thread_.joinable()) thread_.join();
  checking_ = false;
  cancel_.reset();
  if (overtaken_) {
    Start();
    return;
  }
  if (!outcome->error.empty()) {
    dialogs_->ShowError(window_, QStringLiteral("Не удалось проверить таблицу по журналу "
                                                "изменений: ") +
                                     QString::fromStdString(outcome->error));
    return;
  }
  std::vector<AuditFinding> findings = std::move(outcome->verification.findings);
  if (findings.empty()) return;
  const QString message = QString::fromStdString(AuditCheckMessage(findings));
  log_->SetAuditFindings(std::move(findings));
  // Last: the message's own event loop may close or replace the table.
  dialogs_->ShowWarning(window_, message);
}

void AuditCheck::WaitForResult() {
  while (checking_ && thread_.joinable()) {
    thread_.join();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  }
}

}  // namespace ionlog

#include "app/ui/acquisition_control.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLocale>
#include <QMetaObject>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "app/ui/status_lamp.h"
#include "device/protocol/frame.h"
#include "device/protocol/mode_dialog_content.h"
#include "device/acquisition/reading_interval.h"
#include "device/transport/system_serial_port.h"
#include "device/ui/qt_hand_over.h"
#include "platform/error.h"
#include "platform/parse.h"
#include "widgets/dialogs.h"

namespace ionlog {
namespace {

constexpr int kMillisecondsPerSecond = 1000;

// What the window says when the Mode command's worker gets no set-up.
const char* NoConfigurationMessage(NoConfigurationReason reason) {
  return reason == NoConfigurationReason::kNoReply ? "Прибор не ответил на запрос настроек"
                                                   : "Прибор прислал недопустимые настройки";
}

// The separator between hours and minutes in the locale's short time format ("HH:mm" gives ":",
// "h.mm AP" gives "."); ":" when the format shows none that can be used.
std::string TimeSeparator(const QLocale& locale) {
  const QString format = locale.timeFormat(QLocale::ShortFormat);
  qsizetype i = 0;
  while (i < format.size() && format[i].toLower() != QLatin1Char('h')) ++i;
  while (i < format.size() && format[i].toLower() == QLatin1Char('h')) ++i;
  const qsizetype start = i;
  while (i < format.size() && !format[i].isLetter()) ++i;
  const QString separator = format.mid(start, i - start);
  if (separator.isEmpty() || separator.contains(QLatin1Char('\''))) return ":";
  return separator.toStdString();
}

std::string ErrorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& thrown) {
    return thrown.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

AcquisitionControl::AcquisitionControl(AcquisitionWidgets widgets, LogTable* log_table,
                                       Dialogs* dialogs, AcquisitionSetup setup)
    : widgets_(std::move(widgets)),
      log_table_(log_table),
      dialogs_(dialogs),
      setup_(std::move(setup)),
      hand_over_(std::make_unique<QtHandOver>()) {
  if (setup_.device_clock == nullptr) own_device_clock_ = std::make_unique<RealClock>();
  device_clock_ = setup_.device_clock != nullptr ? setup_.device_clock : own_device_clock_.get();
  PortFactory factory = setup_.port_factory;
  if (!factory) {
    factory = [](const std::string&) -> std::shared_ptr<SerialPort> {
      return std::make_shared<SystemSerialPort>();
    };
  }
  shared_port_ = std::make_unique<SharedPort>(std::move(factory));
  status_panel_width_ = widgets_.worker_status->minimumWidth();
}

AcquisitionControl::~AcquisitionControl() { Shutdown(); }

void AcquisitionControl::Start() {
  const bool dev_mode_was_enabled = widgets_.dev_mode_button->isEnabled();
  widgets_.dev_mode_button->setEnabled(false);
  try {
    if (!log_table_->IsOpen()) log_table_->CreateLogTable(std::string());
    silence_.Reset();  // a new run: no reading yet
    CreateWorker(true, kCommandMeasure);
    logging_port_ = widgets_.port_combo_box->currentText().toStdString();
    log_table_->NoteLoggingStarted(*logging_port_);
  } catch (...) {
    // No worker runs whose end would enable the button again: it is given back here, so a
    // failed Start leaves every command control as it was.
    widgets_.dev_mode_button->setEnabled(dev_mode_was_enabled);
    throw;
  }
  widgets_.timer->start();
}

void AcquisitionControl::Stop() {
  widgets_.timer->stop();
  if (ion_rs_thread_ != nullptr) ion_rs_thread_->Stop();  // Stop wakes it as well
  EndSilence();
}

void AcquisitionControl::Tick() {
  if (ion_rs_thread_ == nullptr) return;
  if (ion_rs_thread_->command() == kCommandMeasure &&
      silence_.Tick() == MeterSilence::Change::kBegan) {
    ShowSilence();
  }
  if (ion_rs_thread_->IsSuspended()) ion_rs_thread_->Wake();
}

void AcquisitionControl::ApplyInterval() {
  const std::optional<int64_t> seconds =
      ParseWholeNumber(widgets_.interval_spin_edit->cleanText().trimmed().toStdString());
  const int64_t interval = seconds ? std::clamp<int64_t>(*seconds, kMinReadingIntervalSeconds,
                                                         kMaxReadingIntervalSeconds)
                                   : kMinReadingIntervalSeconds;
  const int milliseconds = static_cast<int>(interval) * kMillisecondsPerSecond;
  // The new interval counts from now, also while polling runs.
  if (widgets_.timer->isActive()) {
    widgets_.timer->start(milliseconds);
  } else {
    widgets_.timer->setInterval(milliseconds);
  }
}

void AcquisitionControl::StartModeCommand(std::uint8_t command) { CreateWorker(false, command); }

void AcquisitionControl::CreateWorker(bool create_suspended, std::uint8_t command) {
  const std::string port_name = widgets_.port_combo_box->currentText().toStdString();
  const QString baud_text = widgets_.baud_rate_combo_box->currentText();
  const std::optional<int64_t> baud =
      ParseWholeNumber(baud_text.toStdString(), std::numeric_limits<std::int32_t>::max());
  if (!baud) {
    throw Error("\"" + baud_text.toStdString() + "\" is an invalid integer");
  }
  auto worker =
      std::make_unique<TIonRSThread>(create_suspended, command, port_name,
                                     static_cast<std::int32_t>(*baud), MakeWorkerEnvironment(command));
  if (!worker->Started()) {
    // Its construction took a failure path and has reported it: it never lives.
    ion_rs_thread_ = nullptr;
    return;
  }
  // Its thread cannot have ended yet: its end needs the GUI thread, which is here.
  ion_rs_thread_ = worker.get();
  workers_.push_back(std::move(worker));
}

WorkerEnvironment AcquisitionControl::MakeWorkerEnvironment(std::uint8_t command) {
  WorkerEnvironment environment;
  environment.events = this;
  environment.hand_over = hand_over_.get();
  environment.port = shared_port_.get();
  environment.clock = device_clock_;
  environment.now = setup_.clock;
  const QLocale locale = QLocale::system();
  environment.decimal_separator = locale.decimalPoint().toStdString();
  environment.time_separator = TimeSeparator(locale);
  if (mode_form_ != nullptr) environment.parameter = mode_form_->Parameter(command);
  return environment;
}

void AcquisitionControl::DisableWindowControls() {
  widgets_.set_command_controls_enabled(false);
  log_table_->DisableControls();
}

void AcquisitionControl::EnableWindowControls() {
  widgets_.lamp->SetBusy(false);
  widgets_.set_command_controls_enabled(true);
  if (log_table_->IsOpen() && log_table_->table().RecordCount() > 0) log_table_->First();
  log_table_->EnableControls();
}

void AcquisitionControl::ShowWorkerStatus(const std::string& text) {
  widgets_.worker_status->setText(QString::fromStdString(text));
  widgets_.status_bar->repaint();
}

QString AcquisitionControl::SilenceText(const std::optional<std::string>& last_reading_time) {
  if (!last_reading_time) return QStringLiteral("Прибор не отвечает");
  return QStringLiteral("Нет ответа прибора с ") + QString::fromStdString(*last_reading_time);
}

void AcquisitionControl::ShowSilence() {
  QLabel* panel = widgets_.worker_status;
  if (!status_before_silence_) status_before_silence_ = panel->text();
  panel->setText(SilenceText(silence_.last_reading_time()));
  // The panel is narrower than the text: it grows while the text is shown, so that none of it
  // is cut off.
  panel->setFixedWidth(std::max(status_panel_width_, panel->sizeHint().width()));
}

void AcquisitionControl::EndSilence() {
  if (!status_before_silence_) return;
  widgets_.worker_status->setText(*std::exchange(status_before_silence_, std::nullopt));
  widgets_.worker_status->setFixedWidth(status_panel_width_);
}

void AcquisitionControl::ShowModeDialog() {
  if (mode_form_ != nullptr) mode_form_->ExecCentredOver(widgets_.window);
}

void AcquisitionControl::Quit() {
  if (setup_.quit) {
    setup_.quit();
    return;
  }
  // Not from inside the handler that is running: the quit closes the windows.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

void AcquisitionControl::OnCreated() { DisableWindowControls(); }

void AcquisitionControl::OnBusy(bool busy) { widgets_.lamp->SetBusy(busy); }

void AcquisitionControl::OnReading(const RecordValues& values) {
  log_table_->AppendLogRecord(values);
  if (silence_.Reading(values.time) == MeterSilence::Change::kEnded) EndSilence();
}

void AcquisitionControl::OnConfiguration(const std::vector<std::uint8_t>& body) {
  const std::optional<ModeDialogContent> content = MakeModeDialogContent(body);
  if (content && mode_form_ != nullptr) mode_form_->FillModeDialog(*content);
}

void AcquisitionControl::OnConfigurationDelivered(std::uint32_t command) {
  // The dialog's modal loop holds the mode-reading worker, and with it the shared port, for the
  // changes made in the dialog; their redraws wait behind it.
  if (command == kCommandReadConfiguration) {
    ShowModeDialog();
  } else if (mode_form_ != nullptr) {
    mode_form_->repaint();
  }
}

void AcquisitionControl::OnNoConfiguration(std::uint32_t command, NoConfigurationReason reason) {
  if (command != kCommandReadConfiguration) return;
  // Shown from the event loop, not from inside the worker's report.
  QMetaObject::invokeMethod(
      this,
      [this, text = QString::fromUtf8(NoConfigurationMessage(reason))] {
        dialogs_->ShowError(widgets_.window, text);
      },
      Qt::QueuedConnection);
}

void AcquisitionControl::OnFailure(const WorkerFailure& failure) {
  if (!failure.status_text.empty()) ShowWorkerStatus(failure.status_text);
  if (!failure.message.empty()) {
    dialogs_->ShowError(widgets_.window, QString::fromStdString(failure.message));
  }
  if (failure.reason == WorkerFailure::Reason::kPortNotOpened) {
    Quit();  // the window stays locked until the program has ended
    return;
  }
  EnableWindowControls();
}

void AcquisitionControl::OnEnded(TIonRSThread* worker, std::exception_ptr error) {
  try {
    EnableWindowControls();
    if (ion_rs_thread_ == worker && logging_port_) {
      EndSilence();
      log_table_->NoteLoggingStopped(*std::exchange(logging_port_, std::nullopt));
    }
  } catch (...) {
    if (!error) error = std::current_exception();
  }
  if (ion_rs_thread_ == worker) ion_rs_thread_ = nullptr;
  const auto it = std::find_if(workers_.begin(), workers_.end(),
                               [worker](const auto& owned) { return owned.get() == worker; });
  if (it != workers_.end()) {
    ended_workers_.push_back(std::move(*it));
    workers_.erase(it);
  }
  // The worker waits for this call to return: it is joined from the event loop afterwards.
  QMetaObject::invokeMethod(
      this, [this] { ReapEndedWorkers(); }, Qt::QueuedConnection);
  if (!error) return;
  // A measurement that failed (a table that refuses the record, ...) would otherwise end in
  // silence with the timer still ticking.
  if (worker->command() == kCommandMeasure) widgets_.timer->stop();
  QMetaObject::invokeMethod(
      this,
      [this, text = QString::fromStdString(ErrorText(error))] {
        dialogs_->ShowError(widgets_.window, text);
      },
      Qt::QueuedConnection);
}

void AcquisitionControl::ReapEndedWorkers() { ended_workers_.clear(); }

void AcquisitionControl::StopWorkersAndWait() {
  for (const auto& worker : workers_) worker->Stop();
  // Each worker finishes its exchange and its synchronized reports (a record is still appended),
  // and its last report, OnEnded, takes it off the list.
  while (!workers_.empty()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents |
                                    QEventLoop::ExcludeUserInputEvents);
  }
  ReapEndedWorkers();
}

bool AcquisitionControl::EndWorkersForClose() {
  widgets_.timer->stop();
  if (!workers_.empty() && hand_over_->SynchronizedCallRunning()) {
    for (const auto& worker : workers_) worker->Stop();
    if (mode_form_ != nullptr) mode_form_->reject();
    return false;
  }
  StopWorkersAndWait();
  return true;
}

void AcquisitionControl::Shutdown() {
  // No worker may outlive the window, its table or the hand-over.
  StopWorkersAndWait();
  hand_over_->Shutdown();
}

}  // namespace ionlog

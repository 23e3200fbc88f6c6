// Acquisition seen from the main window: Start, Stop and the interval timer, the workers' calls
// on the window, and the life of the workers the window owns.

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QLocale>
#include <QMetaObject>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <utility>

#include "app/ui/main_form.h"
#include "app/ui/status_lamp.h"
#include "device/frame.h"
#include "device/posix_serial_port.h"
#include "device/reading_interval.h"
#include "device/ui/mode_form.h"
#include "device/ui/qt_hand_over.h"
#include "platform/error.h"
#include "platform/parse.h"
#include "widgets/close_up_combo_box.h"
#include "widgets/guarded.h"

namespace ionlog {
namespace {

constexpr int kMillisecondsPerSecond = 1000;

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

void TMainForm::SetUpAcquisition() {
  hand_over_ = std::make_unique<QtHandOver>();
  if (options_.device_clock == nullptr) own_device_clock_ = std::make_unique<RealClock>();
  device_clock_ =
      options_.device_clock != nullptr ? options_.device_clock : own_device_clock_.get();
  PortFactory factory = options_.port_factory;
  if (!factory) {
    factory = [](const std::string&) -> std::shared_ptr<SerialPort> {
      return std::make_shared<PosixSerialPort>();
    };
  }
  shared_port_ = std::make_unique<SharedPort>(std::move(factory));

  connect(start_button_, &QPushButton::clicked, this,
          Guarded(this, dialogs_, [this] { StartButtonClick(); }));
  connect(stop_button_, &QPushButton::clicked, this,
          Guarded(this, dialogs_, [this] { StopButtonClick(); }));
  connect(timer_, &QTimer::timeout, this, Guarded(this, dialogs_, [this] { Timer1Timer(); }));
  connect(interval_spin_edit_, &QSpinBox::textChanged, this,
          Guarded(this, dialogs_, [this] { IntervalSpinEditChange(); }));
  connect(dev_mode_button_, &QPushButton::clicked, this,
          Guarded(this, dialogs_, [this] { DevModeButtonClick(); }));
  connect(m_mode_, &QAction::triggered, this,
          Guarded(this, dialogs_, [this] { DevModeButtonClick(); }));
}

void TMainForm::StartButtonClick() {
  dev_mode_button_->setEnabled(false);
  if (!log_table_->IsOpen()) CreateLogTable(QString());
  CreateWorker(true, kCommandMeasure);
  timer_->start();
}

void TMainForm::StopButtonClick() {
  timer_->stop();
  if (ion_rs_thread_ != nullptr) ion_rs_thread_->Stop();  // Stop wakes it as well
}

void TMainForm::Timer1Timer() {
  // A tick that finds the worker busy is dropped, not kept for later.
  if (ion_rs_thread_ != nullptr && ion_rs_thread_->IsSuspended()) ion_rs_thread_->Wake();
}

void TMainForm::IntervalSpinEditChange() {
  const std::optional<int64_t> seconds =
      ParseWholeNumber(interval_spin_edit_->cleanText().trimmed().toStdString());
  const int64_t interval = seconds ? std::clamp<int64_t>(*seconds, kMinReadingIntervalSeconds,
                                                         kMaxReadingIntervalSeconds)
                                   : kMinReadingIntervalSeconds;
  const int milliseconds = static_cast<int>(interval) * kMillisecondsPerSecond;
  // The new interval counts from now, also while polling runs.
  if (timer_->isActive()) {
    timer_->start(milliseconds);
  } else {
    timer_->setInterval(milliseconds);
  }
}

void TMainForm::CreateWorker(bool create_suspended, std::uint8_t command) {
  const std::string port_name = port_combo_box_->currentText().toStdString();
  const QString baud_text = baud_rate_combo_box_->currentText();
  const std::optional<int64_t> baud =
      ParseWholeNumber(baud_text.toStdString(), std::numeric_limits<std::int32_t>::max());
  if (!baud) {
    throw Error("\"" + baud_text.toStdString() + "\" is an invalid integer");
  }
  auto worker =
      std::make_unique<TIonRSThread>(create_suspended, command, port_name,
                                     static_cast<std::int32_t>(*baud), MakeWorkerEnvironment());
  if (!worker->Started()) {
    // Its construction took a failure path and has reported it: it never lives.
    ion_rs_thread_ = nullptr;
    return;
  }
  // Its thread cannot have ended yet: its end needs the GUI thread, which is here.
  ion_rs_thread_ = worker.get();
  workers_.push_back(std::move(worker));
}

WorkerEnvironment TMainForm::MakeWorkerEnvironment() {
  WorkerEnvironment environment;
  environment.window = this;
  environment.hand_over = hand_over_.get();
  environment.port = shared_port_.get();
  environment.clock = device_clock_;
  environment.now = options_.clock;
  const QLocale locale = QLocale::system();
  environment.decimal_separator = locale.decimalPoint().toStdString();
  environment.time_separator = TimeSeparator(locale);
  return environment;
}

void TMainForm::ShowWorkerStatus(const std::string& text) {
  ShowWorkerStatus(QString::fromStdString(text));
  statusBar()->repaint();
}

void TMainForm::ShowMessage(const std::string& text) {
  dialogs_->ShowError(this, QString::fromStdString(text));
}

void TMainForm::Quit() {
  if (options_.quit) {
    options_.quit();
    return;
  }
  // Not from inside the handler that is running: the quit closes the windows.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

void TMainForm::WorkerEnded(TIonRSThread* worker, std::exception_ptr error) {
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
  if (worker->command() == kCommandMeasure) timer_->stop();
  QMetaObject::invokeMethod(
      this,
      [this, text = QString::fromStdString(ErrorText(error))] { dialogs_->ShowError(this, text); },
      Qt::QueuedConnection);
}

void TMainForm::ReapEndedWorkers() { ended_workers_.clear(); }

void TMainForm::StopWorkersAndWait() {
  for (const auto& worker : workers_) worker->Stop();
  // Each worker finishes its exchange and its synchronized calls (a record is still appended),
  // and its last call, WorkerEnded, takes it off the list.
  while (!workers_.empty()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents |
                                    QEventLoop::ExcludeUserInputEvents);
  }
  ReapEndedWorkers();
}

bool TMainForm::event(QEvent* event) {
  if (event->type() != QEvent::Close) return QMainWindow::event(event);
  if (!workers_.empty() && hand_over_->SynchronizedCallRunning()) {
    // Closed from inside a worker's synchronized call (the mode dialog is open): that worker
    // cannot end before the call has returned. Stop them all and close again from the loop.
    timer_->stop();
    for (const auto& worker : workers_) worker->Stop();
    if (mode_form_ != nullptr) mode_form_->reject();
    event->ignore();
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
    return true;
  }
  timer_->stop();
  StopWorkersAndWait();
  const bool handled = QMainWindow::event(event);  // closeEvent saves the settings
  if (event->isAccepted()) Guarded(this, dialogs_, [this] { CloseLogTable(); })();
  return handled;
}

}  // namespace ionlog

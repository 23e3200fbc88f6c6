#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/acquisition/acquisition_events.h"
#include "device/acquisition/ion_rs_thread.h"
#include "device/acquisition/meter_silence.h"
#include "device/acquisition/shared_port.h"
#include "device/ui/mode_form.h"
#include "log/table/log_table.h"
#include "platform/clock.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTimer;
class QWidget;

namespace ionlog {

class Dialogs;
class QtHandOver;
class StatusLamp;

// The parts of the main window that acquisition reads and drives.
struct AcquisitionWidgets {
  QWidget* window = nullptr;  // parent of the error boxes and owner of the shown mode dialog
  QPushButton* dev_mode_button = nullptr;
  QTimer* timer = nullptr;
  QSpinBox* interval_spin_edit = nullptr;
  QComboBox* port_combo_box = nullptr;
  QComboBox* baud_rate_combo_box = nullptr;
  QLabel* worker_status = nullptr;  // the middle panel of the status bar
  QStatusBar* status_bar = nullptr;
  StatusLamp* lamp = nullptr;
  // Enables or disables the command controls of the window (the window lock).
  std::function<void(bool)> set_command_controls_enabled;
};

// What the workers are made with besides the window.
struct AcquisitionSetup {
  PortFactory port_factory;       // null: the real ports (SystemSerialPort)
  Clock* device_clock = nullptr;  // null: the steady clock
  LogTable::Clock clock = CurrentLocalDateTime;
  std::function<void()> quit;  // null: the application quits
};

// Acquisition of the main window: Start, Stop, the interval timer and the mode commands, and the
// workers it creates. It receives the workers' reports and decides what the window makes of them,
// and it owns the workers and the hand-over until every one has ended.
class AcquisitionControl : public QObject, public AcquisitionEvents {
 public:
  AcquisitionControl(AcquisitionWidgets widgets, LogTable* log_table, Dialogs* dialogs,
                     AcquisitionSetup setup);
  ~AcquisitionControl() override;

  // Start: a table is made when none is open, and a measuring worker waits for the timer.
  void Start();
  // Stop: the timer off, the current worker asked to end (which wakes it), a silence no longer
  // told.
  void Stop();
  // A timer tick wakes a waiting worker; a tick that finds it busy is dropped. Every tick while
  // the measuring worker lives counts towards a silence of the meter, which the middle panel of
  // the status bar then tells until the next reading.
  void Tick();
  // Sets the timer interval from the spin edit (seconds to milliseconds).
  void ApplyInterval();
  // Starts a worker for a mode-dialog command (2 reads the set-up, 3 to 5 select).
  void StartModeCommand(std::uint8_t command);

  void SetModeForm(TModeForm* mode_form) { mode_form_ = mode_form; }
  TModeForm* mode_form() const { return mode_form_; }

  // Closing: stops the timer and every worker and waits for their ends. Returns false, having
  // only asked them to stop and rejected the mode dialog, when called inside a worker's
  // synchronized call: that worker cannot end before the call returns, so the close must be
  // tried again from the event loop.
  bool EndWorkersForClose();
  // Ends every worker and then the hand-over; nothing reaches the window afterwards.
  void Shutdown();

  // The newest worker while it is alive; null once it has ended (or never was alive).
  TIonRSThread* current_worker() const { return ion_rs_thread_; }
  // Workers alive now (the mode dialog's workers may live beside the mode-reading one).
  std::size_t live_worker_count() const { return workers_.size(); }

  // The window lock while a worker exists: the controls and the grid's view of the table.
  void DisableWindowControls();
  void EnableWindowControls();
  // A worker's status text into the middle panel of the status bar, repainted at once.
  void ShowWorkerStatus(const std::string& text);
  // The panel's silence text: "Нет ответа прибора с " and the TIME of the last reading of the
  // run, or "Прибор не отвечает" before the first one.
  static QString SilenceText(const std::optional<std::string>& last_reading_time);
  // Shows the mode dialog modally over the window; returns when it has been closed.
  void ShowModeDialog();

  // What the workers report (AcquisitionEvents), and what the window makes of it.
  void OnCreated() override;  // the window locks
  void OnBusy(bool busy) override;  // the status lamp
  void OnReading(const RecordValues& values) override;  // a record of the log table
  void OnConfiguration(const std::vector<std::uint8_t>& body) override;  // fills the mode dialog
  // Command 2: the mode dialog, shown until closed; 3 to 5: the dialog redrawn.
  void OnConfigurationDelivered(std::uint32_t command) override;
  // The Mode command's worker got no set-up: a message says so (the dialog's own changes keep
  // the dialog as it was).
  void OnNoConfiguration(std::uint32_t command, NoConfigurationReason reason) override;
  // The status text and the message shown; a port that cannot be opened ends the program with
  // the window still locked, any other failure unlocks it.
  void OnFailure(const WorkerFailure& failure) override;
  // The window unlocks and forgets the worker; an error that ended it is shown.
  void OnEnded(TIonRSThread* worker, std::exception_ptr error) override;

 private:
  // Creates a worker from the port and baud controls and makes it the current one.
  void CreateWorker(bool create_suspended, std::uint8_t command);
  WorkerEnvironment MakeWorkerEnvironment(std::uint8_t command);
  // Ends the program once control is back in the event loop.
  void Quit();
  // Asks every worker to end and works off events until all have ended, then joins them.
  void StopWorkersAndWait();
  void ReapEndedWorkers();
  // The silence text over the panel's own text, and that text back.
  void ShowSilence();
  void EndSilence();

  AcquisitionWidgets widgets_;
  LogTable* log_table_;
  Dialogs* dialogs_;
  AcquisitionSetup setup_;
  QPointer<TModeForm> mode_form_;
  std::unique_ptr<QtHandOver> hand_over_;
  std::unique_ptr<Clock> own_device_clock_;
  Clock* device_clock_ = nullptr;
  std::unique_ptr<SharedPort> shared_port_;
  // Workers alive, oldest first; ended ones wait in ended_workers_ to be joined from the loop.
  std::vector<std::unique_ptr<TIonRSThread>> workers_;
  std::vector<std::unique_ptr<TIonRSThread>> ended_workers_;
  TIonRSThread* ion_rs_thread_ = nullptr;
  // The port of the logging that Start began, until its worker ends (the audit trail's stop).
  std::optional<std::string> logging_port_;
  // The ticks and readings of the logging that Start began; while the meter is silent, what the
  // middle panel showed before, and its width, which the silence text may widen.
  MeterSilence silence_;
  std::optional<QString> status_before_silence_;
  int status_panel_width_ = 0;
};

}  // namespace ionlog

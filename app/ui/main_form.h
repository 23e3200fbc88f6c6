#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/port_list.h"
#include "app/settings_store.h"
#include "app/ui/ini_settings_sink.h"
#include "device/clock.h"
#include "device/ion_rs_thread.h"
#include "device/record_values.h"
#include "device/serial_port_names.h"
#include "device/shared_port.h"
#include "device/ui/mode_form.h"
#include "device/window_link.h"
#include "log/grid_export.h"
#include "log/log_settings_sink.h"
#include "log/log_table.h"
#include "widgets/dialogs.h"

class QAction;
class QActionGroup;
class QCloseEvent;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QShowEvent;
class QSpinBox;
class QTimer;

namespace ionlog {

class CloseUpComboBox;
class LogGrid;
class LogTableModel;
class QtHandOver;
class StatusLamp;

struct MainFormOptions {
  bool extended_view = false;           // "/S" was the first argument
  std::string executable_folder;        // where dated default tables are made
  Dialogs* dialogs = nullptr;           // null: the real file dialogs and message boxes
  LogSettingsSink* settings = nullptr;  // receives `DB`; null: the settings store (INI.ini)
  LogTable::Clock clock = CurrentLocalDateTime;
  // The serial port names the system has, unordered; the port list is built from them.
  std::function<std::vector<std::string>()> list_serial_ports = ListSerialPortNames;
  // The workers' serial ports by name; null: the real ports (PosixSerialPort).
  PortFactory port_factory;
  // The workers' clock for the ready-pulse polls; null: the steady clock.
  Clock* device_clock = nullptr;
  // Ends the program once control is back in the event loop; null: the application quits.
  std::function<void()> quit;
};

// The main window: the top panel of command controls, the grid of the log table, the status bar
// and the main menu. It owns the log table and the acquisition workers, and is their WindowLink.
class TMainForm : public QMainWindow, public WindowLink, private LogTableObserver {
  Q_OBJECT

 public:
  explicit TMainForm(MainFormOptions options = {}, QWidget* parent = nullptr);
  ~TMainForm() override;

  void FormCreate();
  void MIQuitClick();
  void ANewExecute();
  void AOpenExecute();
  void ACloseExecute();
  // Sets the timer interval from the spin edit (seconds to milliseconds).
  void IntervalSpinEditChange();

  // Operations on the log table (GUI thread only).
  void CreateLogTable(const QString& path);
  void OpenLogTable(const QString& path);
  void CloseLogTable();
  void AppendLogRecord(const RecordValues& values) override;

  // Clear, Copy and Save of the whole table (main_form_export.cpp).
  void ClearGridClick();
  void CopyGridClick();
  void SaveGridClick();
  void ASaveAsExecute();
  // Copies the active records into a new table at `path` and makes the copy the log table.
  void SaveLogTableAs(const QString& path);

  // The window lock while a worker exists.
  void DisableWindowControls() override;
  void EnableWindowControls() override;
  void SetStatusLamp(bool busy) override;
  void ShowWorkerStatus(const QString& text);

  // Start, Stop and the timer (main_form_acquisition.cpp).
  void StartButtonClick();
  void StopButtonClick();
  void Timer1Timer();
  // The worker's calls on the window (main_form_acquisition.cpp).
  void ShowWorkerStatus(const std::string& text) override;
  void ShowMessage(const std::string& text) override;
  void Quit() override;
  void WorkerEnded(TIonRSThread* worker, std::exception_ptr error) override;

  // The mode command and the mode dialog (main_form_mode.cpp). The dialog's list close-ups start
  // the select commands.
  void SetModeForm(TModeForm* mode_form);
  TModeForm* ModeForm() const { return mode_form_; }
  void DevModeButtonClick();
  void ModeComboBoxCloseUp();
  void UnitComboBoxCloseUp();
  void ChanComboBoxCloseUp();
  std::uint8_t ModeDialogParameter(std::uint8_t command) override;
  void FillModeDialog(const std::vector<std::uint8_t>& body) override;
  void ShowModeDialog() override;
  void RepaintModeDialog() override;

  // The newest worker while it is alive; null once it has ended (or never was alive).
  TIonRSThread* IonRSThread() const { return ion_rs_thread_; }
  // Workers alive now (the mode dialog's workers may live beside the mode-reading one).
  std::size_t LiveWorkerCount() const { return workers_.size(); }
  QtHandOver& hand_over() const { return *hand_over_; }

  // The port list and the baud-rate controls (main_form_ports.cpp).
  void FillPortList();
  void MIRefreshPClick();
  void PortMenuItemClick(QAction* sender);
  void PortComboBoxCloseUp();
  void PortComboBoxChange();
  void MIBaudClick(QAction* sender);
  void BaudRateComboBoxCloseUp();

  // The settings store's calls on the window (main_form_settings.cpp).
  void IniPropStorage1RestoreProperties();
  void IniPropStorage1SavingProperties();

  LogTable& log_table() { return *log_table_; }
  LogGrid* grid() const { return grid_; }
  StatusLamp* status_lamp() const { return lamp_; }
  Dialogs* dialogs() const { return dialogs_; }
  // The save dialog's settings (filter chosen last, starting folder), shared with Save as.
  FileDialogRequest& sddba() { return sddba_; }
  QTimer* timer() const { return timer_; }
  IniPropStorage& ini_prop_storage1() { return ini_prop_storage1_; }

 protected:
  // The first showing restores the settings; every closing saves them.
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Closing stops the workers and waits for their ends before the window and the table go.
  bool event(QEvent* event) override;

 private:
  void BuildPanel();
  void BuildMenu();
  void BuildStatusBar();
  void ConnectFileMenu();
  void ConnectPortControls();
  void ConnectExportControls();
  // The hand-over, the shared port and the workers' clock; the connections of Start, Stop, the
  // timer, the interval and the mode command.
  void SetUpAcquisition();
  // Creates a worker from the port and baud controls and makes it the current one.
  void CreateWorker(bool create_suspended, std::uint8_t command);
  WorkerEnvironment MakeWorkerEnvironment();
  // Asks every worker to end and works off events until all have ended, then joins them.
  void StopWorkersAndWait();
  void ReapEndedWorkers();
  void SetCommandControlsEnabled(bool enabled);
  void LogTableOpened(const std::string& path) override;
  void ShowError(const QString& text);

  MainFormOptions options_;
  std::unique_ptr<QtDialogs> own_dialogs_;
  Dialogs* dialogs_;
  IniPropStorage ini_prop_storage1_;
  IniSettingsSink own_settings_{&ini_prop_storage1_};
  bool settings_restore_attempted_ = false;
  std::unique_ptr<LogTable> log_table_;
  std::unique_ptr<LogTableModel> model_;
  FileDialogRequest sddba_;
  FileDialogRequest oddba_;

  QWidget* panel1_ = nullptr;
  QPushButton* start_button_ = nullptr;
  QPushButton* stop_button_ = nullptr;
  StatusLamp* lamp_ = nullptr;
  QPushButton* dev_mode_button_ = nullptr;
  QSpinBox* interval_spin_edit_ = nullptr;
  QPushButton* clear_grid_button_ = nullptr;
  QPushButton* copy_grid_button_ = nullptr;
  QPushButton* save_grid_button_ = nullptr;
  CloseUpComboBox* port_combo_box_ = nullptr;
  CloseUpComboBox* baud_rate_combo_box_ = nullptr;
  LogGrid* grid_ = nullptr;
  QLabel* status_panels_[3] = {};
  QMenu* m_file_ = nullptr;
  QMenu* m_ports_ = nullptr;
  QActionGroup* port_group_ = nullptr;  // radio group 97 of the port entries
  QMenu* m_baud_rate_ = nullptr;
  QAction* m_mode_ = nullptr;
  QAction* mi_new_ = nullptr;
  QAction* mi_open_ = nullptr;
  QAction* menu_item1_ = nullptr;  // "&Save as ..."
  QAction* mi_close_ = nullptr;
  QAction* mi_quit_ = nullptr;
  QTimer* timer_ = nullptr;

  QPointer<TModeForm> mode_form_;
  std::unique_ptr<QtHandOver> hand_over_;
  std::unique_ptr<Clock> own_device_clock_;
  Clock* device_clock_ = nullptr;
  std::unique_ptr<SharedPort> shared_port_;
  // Workers alive, oldest first; ended ones wait in ended_workers_ to be joined from the loop.
  std::vector<std::unique_ptr<TIonRSThread>> workers_;
  std::vector<std::unique_ptr<TIonRSThread>> ended_workers_;
  TIonRSThread* ion_rs_thread_ = nullptr;
};

}  // namespace ionlog

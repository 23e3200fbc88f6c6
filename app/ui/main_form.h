#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/program_names.h"
#include "app/settings_store.h"
#include "app/ui/ini_settings_sink.h"
#include "device/acquisition/shared_port.h"
#include "device/protocol/record_values.h"
#include "device/transport/serial_port_names.h"
#include "log/table/log_settings_sink.h"
#include "log/table/log_table.h"
#include "platform/clock.h"
#include "widgets/dialogs.h"

class QAction;
class QCloseEvent;
class QLabel;
class QMenu;
class QPushButton;
class QShowEvent;
class QSpinBox;
class QTimer;

namespace ionlog {

class AcquisitionControl;
class AuditCheck;
class CloseUpComboBox;
class ExportCommands;
class LogGrid;
class LogTableModel;
class MirrorPanel;
class PortControls;
class StatusLamp;
class TModeForm;
class WindowSettings;

struct MainFormOptions {
  bool extended_view = false;  // "/S" was the first argument
  // Where dated default tables are made and the save dialog starts (ChooseDataFolder).
  std::string data_folder;
  Dialogs* dialogs = nullptr;           // null: the real file dialogs and message boxes
  LogSettingsSink* settings = nullptr;  // receives `DB`; null: the settings store (INI.ini)
  LogTable::Clock clock = CurrentLocalDateTime;
  // The serial port names the system has, unordered; the port list is built from them.
  std::function<std::vector<std::string>()> list_serial_ports = ListSerialPortNames;
  // Save's and New's dialogs start in the open table's folder, else in `data_folder`: a copy
  // that keeps its files in the user's folders (installed, or beside an executable the user
  // cannot write to). Otherwise Save starts in "DB" beside the executable.
  bool saves_beside_tables = false;
  // Which program shows the window (for "О программе").
  ProgramKind kind = ProgramKind::kIonLog;
  // A port selected at every start and never stored in INI.ini (the demo's simulated meter, so
  // that the demo starts on it and leaves the port the program stored as it was); empty: none.
  std::string start_port;
  // The workers' serial ports by name; null: the real ports (SystemSerialPort).
  PortFactory port_factory;
  // The workers' clock for the ready-pulse polls; null: the steady clock.
  Clock* device_clock = nullptr;
  // Ends the program once control is back in the event loop; null: the application quits.
  std::function<void()> quit;
};

// The main window: the top panel of command controls, the grid of the log table, the status bar
// and the main menu. It builds the widgets and wires them to its handlers, which hand the work to
// one collaborator per topic: acquisition (which owns the workers and takes their reports), the
// port and baud controls, the settings store, and Clear/Copy/Save.
class TMainForm : public QMainWindow, private LogTableObserver {
  Q_OBJECT

 public:
  explicit TMainForm(MainFormOptions options = {}, QWidget* parent = nullptr);
  ~TMainForm() override;

  // The mode dialog, whose list close-ups start the select commands.
  void SetModeForm(TModeForm* mode_form);

  // Operations on the log table (GUI thread only).
  void CreateLogTable(const QString& path);
  void AppendLogRecord(const RecordValues& values);
  LogTable& log_table() { return *log_table_; }

 protected:
  // The first showing restores the settings; every closing saves them.
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Closing stops the workers and waits for their ends before the window and the table go.
  bool event(QEvent* event) override;

 private:
  // The window tests reach the handlers and the collaborators through their fixture.
  friend class MainFormFixture;

  // File menu (main_form.cpp).
  void FormCreate();
  void MIQuitClick();
  void ANewExecute();
  void AOpenExecute();
  void ACloseExecute();
  void OpenLogTable(const QString& path);
  void CloseLogTable();

  // The handlers, each handing its work to its collaborator (main_form_handlers.cpp).
  void StartButtonClick();
  void StopButtonClick();
  void Timer1Timer();
  void IntervalSpinEditChange();
  void DevModeButtonClick();
  void ModeComboBoxCloseUp();
  void UnitComboBoxCloseUp();
  void ChanComboBoxCloseUp();
  void FillPortList();
  void MIRefreshPClick();
  void PortMenuItemClick(QAction* sender);
  void PortComboBoxCloseUp();
  void PortComboBoxChange();
  void MIBaudClick(QAction* sender);
  void BaudRateComboBoxCloseUp();
  void IniPropStorage1RestoreProperties();
  void IniPropStorage1SavingProperties();
  void ClearGridClick();
  void CopyGridClick();
  void SaveGridClick();
  void ASaveAsExecute();
  // "История изменений...": the open table's audit trail in a window-modal dialog.
  void MIHistoryClick();
  void MIAboutClick();

  void BuildPanel();
  void BuildMenu();
  void BuildStatusBar();
  // The collaborators, made once the widgets they drive exist.
  void MakeCollaborators();
  void ConnectFileMenu();
  void ConnectAcquisitionControls();
  void ConnectPortControls();
  void ConnectExportControls();
  void SetCommandControlsEnabled(bool enabled);
  // The caption names the open table, or none.
  void LogTableOpened(const std::string& path) override;
  void LogTableClosed() override;
  void ShowError(const QString& text);

  MainFormOptions options_;
  std::unique_ptr<QtDialogs> own_dialogs_;
  Dialogs* dialogs_;
  IniPropStorage ini_prop_storage1_;
  IniSettingsSink own_settings_{&ini_prop_storage1_};
  std::unique_ptr<LogTable> log_table_;
  bool audit_read_ = false;  // the [Audit] section of INI.ini, read at the first show
  std::unique_ptr<LogTableModel> model_;
  FileDialogRequest sddba_;  // the save dialog's settings, shared by New and Save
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
  QMenu* m_baud_rate_ = nullptr;
  QAction* m_mode_ = nullptr;
  QAction* mi_new_ = nullptr;
  QAction* mi_open_ = nullptr;
  QAction* menu_item1_ = nullptr;  // "&Save as ..."
  QAction* mi_history_ = nullptr;  // "История изменений..."
  QAction* mi_close_ = nullptr;
  QAction* mi_quit_ = nullptr;
  QMenu* m_help_ = nullptr;
  QAction* mi_about_ = nullptr;
  QTimer* timer_ = nullptr;

  std::unique_ptr<PortControls> ports_;
  std::unique_ptr<WindowSettings> settings_;
  std::unique_ptr<ExportCommands> export_;
  std::unique_ptr<MirrorPanel> mirror_;  // the optional copy of the readings in a database
  // Checks a journaled table against its journal when it is opened.
  std::unique_ptr<AuditCheck> audit_check_;
  // Last: it ends the workers before anything they reach goes.
  std::unique_ptr<AcquisitionControl> acquisition_;
};

}  // namespace ionlog

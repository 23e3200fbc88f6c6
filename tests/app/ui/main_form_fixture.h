#pragma once

// The one window fixture of the main window's tests: every test runs in a fresh working
// directory (where the window keeps "INI.ini"), with scripted dialogs, a fixed computer clock, a
// port list the test sets, and the port "SIM" wired to the simulated meter on a fake clock.

#include <gtest/gtest.h>

#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/acquisition_control.h"
#include "app/ui/audit_check.h"
#include "app/ui/main_form.h"
#include "device/transport/simulated_meter.h"
#include "platform/clock.h"
#include "support/temp_dir.h"
// GCC 12 at -O2 sees the optional answer of FakeDialogs as possibly uninitialized (a false
// positive that depends on the inlining of the unit that instantiates it).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "widgets/fake_dialogs.h"
#pragma GCC diagnostic pop

class QTimer;

namespace ionlog {

class LogGrid;
class StatusLamp;
class TIonRSThread;

// How a test's window differs from the others'.
struct WindowSetup {
  bool extended_view = false;
  // The log table records `DB` in `settings_` (true) or in the window's own INI.ini store.
  bool memory_settings = true;
  LocalDateTime now{2009, 3, 5, 14, 7, 9};
  bool shown = false;      // shown at once: the settings restored and the port list built
  bool mode_form = false;  // with its mode dialog
  bool quit_is_failure = false;
  std::string data_folder = {};      // where dated tables are made; empty: the test's folder
  std::string start_port = {};       // selected at every start, never stored (the demo's "SIM")
  bool saves_beside_tables = false;  // an installed copy's save dialogs
};

class MainFormFixture : public ::testing::Test {
 protected:
  std::unique_ptr<TMainForm> MakeForm(const WindowSetup& setup = {});

  std::string Folder() const { return dir_.path().string(); }
  std::string File(const std::string& name) const { return Folder() + "/" + name; }

  // The window's parts and collaborators.
  static AcquisitionControl& Acquisition(TMainForm& form) { return *form.acquisition_; }
  static AuditCheck& AuditChecker(TMainForm& form) { return *form.audit_check_; }
  static LogGrid* Grid(const TMainForm& form) { return form.grid_; }
  static QTimer* Timer(const TMainForm& form) { return form.timer_; }
  static StatusLamp* Lamp(const TMainForm& form) { return form.lamp_; }
  static TModeForm* ModeForm(const TMainForm& form) { return form.acquisition_->mode_form(); }
  static TIonRSThread* IonRSThread(const TMainForm& form) {
    return form.acquisition_->current_worker();
  }
  static std::size_t LiveWorkerCount(const TMainForm& form) {
    return form.acquisition_->live_worker_count();
  }
  static void Timer1Timer(TMainForm& form) { form.Timer1Timer(); }
  static void OpenLogTable(TMainForm& form, const QString& path) { form.OpenLogTable(path); }
  static void CloseLogTable(TMainForm& form) { form.CloseLogTable(); }

  static void Click(const TMainForm& form, const char* button);
  static bool Enabled(const TMainForm& form, const char* name);
  static QString StatusPanel(const TMainForm& form, int number);
  // Whether each of the eleven command controls that a worker locks is enabled, by name.
  static std::map<std::string, bool> CommandControls(const TMainForm& form);
  static int GridRows(const TMainForm& form);
  // Works off events until a window manager has framed the shown window (its frame is larger
  // than its client area); false when none has within ten seconds.
  static bool WaitForTheFrame(const TMainForm& form);
  // The reading the export tests log: pH 7.01 (or `value`) at 10:00:0`second` on 01.02.24.
  static RecordValues ExportReading(int second, std::optional<std::string> value = "7.01");

  TempWorkingDir dir_;
  FakeDialogs dialogs_;
  MemorySettings settings_;
  // The system's serial ports as the window lists them, read at every listing.
  std::vector<std::string> system_ports_ = {"ttyUSB0"};
  FakeClock clock_;
  std::shared_ptr<SimulatedMeter> meter_ = std::make_shared<SimulatedMeter>(clock_);
  // What the port "SIM" opens; other names are real ports.
  std::shared_ptr<SerialPort> sim_port_ = meter_;
  int quits_ = 0;
};

}  // namespace ionlog

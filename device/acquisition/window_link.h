#pragma once

// What an acquisition worker may have done to the main window. Every call is made on the GUI
// thread, through the GuiHandOver (synchronized or posted as each member says).

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "device/protocol/record_values.h"

namespace ionlog {

class TIonRSThread;

class WindowLink {
 public:
  virtual ~WindowLink() = default;

  // The window lock while a worker exists (synchronized).
  virtual void DisableWindowControls() = 0;
  virtual void EnableWindowControls() = 0;
  // The failing worker's status text into the status bar (synchronized).
  virtual void ShowWorkerStatus(const std::string& text) = 0;
  // The status lamp around each exchange (posted).
  virtual void SetStatusLamp(bool busy) = 0;
  // One accepted reading into the log table (synchronized; the worker waits until it is written).
  virtual void AppendLogRecord(const RecordValues& values) = 0;
  // A message box; returns when it has been closed (synchronized).
  virtual void ShowMessage(const std::string& text) = 0;
  // Ends the program once control is back in the event loop (synchronized).
  virtual void Quit() = 0;

  // The mode dialog. The parameter byte of a command 3 to 5 request is read from the dialog's
  // lists while the worker is constructed (on the GUI thread).
  virtual std::uint8_t ModeDialogParameter(std::uint8_t /*command*/) { return 0; }
  // `body`: the configuration reply's body, the bytes after the start byte (posted).
  virtual void FillModeDialog(const std::vector<std::uint8_t>& /*body*/) {}
  // Shows the dialog modally and returns when it has been closed (synchronized).
  virtual void ShowModeDialog() {}
  virtual void RepaintModeDialog() {}

  // The worker's last call, after the port has been released and the window unlocked; `error`
  // is what ended its thread, or null. From here on the window must not call the worker except to
  // destroy it, and must not destroy it inside this call (the worker is waiting for it).
  virtual void WorkerEnded(TIonRSThread* worker, std::exception_ptr error) = 0;
};

}  // namespace ionlog

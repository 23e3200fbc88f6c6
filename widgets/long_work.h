#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "platform/progress.h"

class QDialog;
class QWidget;

namespace ionlog {

// How the progress dialog of long work behaves; the real one by default, tests change it
// (through Dialogs::long_work_options).
struct LongWorkOptions {
  // The dialog appears only for work that lasts this long, so quick work does not flash it.
  int show_after_ms = 400;
  // After Cancel, how long the dialog waits for the work to stop before it lets the window go
  // on without it: a last step that cannot be stopped (libxlsxwriter packing the .xlsx) then
  // ends in the background, and what it made is removed.
  int cancel_grace_ms = 50;
  // How often the dialog takes in the work's progress.
  int poll_ms = 30;
  // For tests: called on the GUI thread for every progress report the dialog takes in, with the
  // dialog (shown or not yet); the work waits until it has returned, so that a test can press
  // Cancel at a known point of the walk.
  std::function<void(QDialog& dialog, int64_t done, int64_t total)> on_report;
};

// Runs `work` on a thread of its own while the window stays responsive: the GUI thread serves its
// events; after options.show_after_ms a small application-modal dialog titled with the work's
// name (`caption` without its closing dots, "Сохранение") shows `caption` ("Сохранение..."), a
// progress bar and "Отмена". Until the
// dialog shows, the operator's input waits (it is not lost). `work` gets a ProgressCallback to
// pass to the walk, which answers false once Cancel was pressed.
//
// Returns true when the work completed, false when it was cancelled (Cancelled escaped it). Any
// other exception of the work is rethrown here, on the GUI thread. `work` must not touch widgets
// or objects of the GUI thread: give it what it reads (its own read-only table, copies of the
// columns) and take its result after the return.
bool RunLongWork(QWidget* parent, const QString& caption, const LongWorkOptions& options,
                 std::function<void(const ProgressCallback&)> work);

// Waits for work that a Cancel left running in the background (see cancel_grace_ms) to end; at
// the program's end, and in tests before they look at the files.
void JoinAbandonedLongWork();

}  // namespace ionlog

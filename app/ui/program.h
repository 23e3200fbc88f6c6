#pragma once

#include <functional>

#include "app/program_names.h"
#include "app/ui/main_form.h"

namespace ionlog {

// The program's start: the application and its icon, the main window with the "/S" switch and
// the executable's folder, the mode dialog created hidden, then the event loop. `adjust` may
// change the window's options before the window is made (the demo adds its simulated port).
// --help and --version print to standard output and return 0 before anything of Qt is made, so
// they need no display; `kind` names the program in what they print.
int RunIonLog(int argc, char** argv, const std::function<void(MainFormOptions&)>& adjust = nullptr,
              ProgramKind kind = ProgramKind::kIonLog);

}  // namespace ionlog

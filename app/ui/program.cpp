#include "app/ui/program.h"

#include <QApplication>
#include <QIcon>
#include <QStandardPaths>
#include <cstdio>
#include <string>
#include <vector>

#include "app/data_folder.h"
#include "app/program_names.h"
#include "app/ui/chart_entry.h"
#include "device/ui/mode_form.h"
#include "platform/file.h"

namespace ionlog {

int RunIonLog(int argc, char** argv, const std::function<void(MainFormOptions&)>& adjust,
              ProgramKind kind) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  switch (StartActionOf(arguments)) {
    case StartAction::kHelp:
      std::fputs(StartHelpText(kind).c_str(), stdout);
      return 0;
    case StartAction::kVersion:
      std::fputs(VersionText(ProgramName(kind)).c_str(), stdout);
      return 0;
    case StartAction::kRun:
      break;
  }

  QApplication app(argc, argv);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));

  MainFormOptions options;
  options.extended_view = IsExtendedViewSwitch(arguments);
  options.data_folder = ChooseDataFolder(
      ExecutableFolder(),
      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString());
  if (adjust) adjust(options);

  TMainForm main_form(options);
  TModeForm mode_form(&main_form);  // hidden until the mode command shows it
  main_form.SetModeForm(&mode_form);
#ifdef IONLOG_HAS_CHART
  ChartEntry chart_entry(main_form);  // goes before the window
#endif
  main_form.show();
  return QApplication::exec();
}

}  // namespace ionlog

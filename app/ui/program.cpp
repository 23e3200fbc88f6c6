#include "app/ui/program.h"

#include <QApplication>
#include <QDir>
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
#include "platform/install_folder.h"
#include "widgets/long_work.h"
#include "widgets/qt_translations.h"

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
  InstallQtTranslations(app, QtTranslationFolders());

  MainFormOptions options;
  options.extended_view = IsExtendedViewSwitch(arguments);
  options.kind = kind;
  // A copy the Windows setup program installed keeps the user's files in the user's own folders
  // (Qt asks Windows for the known folders): tables under Documents, INI.ini under the local
  // application data, which holds what belongs to this computer (its ports, the window's place).
  const std::string executable_folder = ExecutableFolder();
  const bool installed =
      IsInstalledCopy(executable_folder, RegisteredInstallFolder(kInstallRegistryKey));
  const std::string settings_folder = ChooseSettingsFolder(
      installed,
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString());
  if (!settings_folder.empty()) QDir::setCurrent(QString::fromStdString(settings_folder));
  options.data_folder = ChooseDataFolder(
      executable_folder,
      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString(), installed);
  options.saves_beside_tables = options.data_folder != executable_folder;
  if (adjust) adjust(options);

  TMainForm main_form(options);
  TModeForm mode_form(&main_form);  // hidden until the mode command shows it
  main_form.SetModeForm(&mode_form);
#ifdef IONLOG_HAVE_CHART
  ChartEntry chart_entry(main_form);  // goes before the window
#endif
  main_form.show();
  const int status = QApplication::exec();
  JoinAbandonedLongWork();  // a cancelled save's last step removing what it made
  return status;
}

}  // namespace ionlog

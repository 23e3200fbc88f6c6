#include <QApplication>
#include <QIcon>
#include <string>
#include <vector>

#include "app/ui/main_form.h"
#include "device/ui/mode_form.h"
#include "log/log_names.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));

  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  ionlog::MainFormOptions options;
  options.extended_view = ionlog::IsExtendedViewSwitch(arguments);
  options.executable_folder = QCoreApplication::applicationDirPath().toStdString();

  ionlog::TMainForm main_form(options);
  ionlog::TModeForm mode_form(&main_form);  // hidden until the mode command shows it
  main_form.SetModeForm(&mode_form);
  main_form.show();
  return QApplication::exec();
}

#include <QApplication>
#include <QIcon>

#include "app/ui/main_form.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
  ionlog::TMainForm main_form;
  main_form.show();
  return QApplication::exec();
}

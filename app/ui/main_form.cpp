#include "app/ui/main_form.h"

namespace ionlog {

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("Сбор данных"));
  resize(1072, 575);
}

}  // namespace ionlog

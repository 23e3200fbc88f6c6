#include "device/ui/mode_form.h"

namespace ionlog {

TModeForm::TModeForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ModeForm"));
  setWindowTitle(QStringLiteral("Режим/ Размерность/ Канал"));
  resize(299, 184);
}

}  // namespace ionlog

/*
 * Announces a closed list through a queued call, but only if it was visible beforehand, so hiding
 * a hidden list stays silent.
 */
#include "widgets/close_up_combo_box.h"

#include <QAbstractItemView>
#include <QMetaObject>

namespace ionlog {

CloseUpComboBox::CloseUpComboBox(QWidget* parent) : QComboBox(parent) {}

void CloseUpComboBox::hidePopup() {
  const bool was_open = view() != nullptr && view()->isVisible();
  QComboBox::hidePopup();
  if (was_open) QMetaObject::invokeMethod(this, &CloseUpComboBox::closedUp, Qt::QueuedConnection);
}

}  // namespace ionlog

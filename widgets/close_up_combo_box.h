#pragma once

#include <QComboBox>

namespace ionlog {

// A drop-down list that reports the closing of its list, whether or not the operator picked an
// item there. The report comes after the pick has been applied: Qt hides the popup before it
// selects the clicked item, so `closedUp` is delivered from the event loop once the pick is in.
class CloseUpComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit CloseUpComboBox(QWidget* parent = nullptr);

  void hidePopup() override;

 signals:
  void closedUp();
};

}  // namespace ionlog

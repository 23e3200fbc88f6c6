#pragma once

#include <QDialog>

namespace ionlog {

// The dialog that shows and changes the meter's measuring mode, unit and channel. It is created
// hidden at start-up and shown modally on request.
class TModeForm : public QDialog {
  Q_OBJECT

 public:
  explicit TModeForm(QWidget* parent = nullptr);
};

}  // namespace ionlog

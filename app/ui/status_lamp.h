#pragma once

#include <QColor>
#include <QWidget>

namespace ionlog {

// The small panel that shows whether an exchange with the meter is in progress: a raised outer
// and a lowered inner bevel, 3 pixels each with a 1-pixel border between them, around a colour.
class StatusLamp : public QWidget {
  Q_OBJECT

 public:
  explicit StatusLamp(QWidget* parent = nullptr);

  // Idle shows the button-face colour, busy pure red.
  void SetBusy(bool busy);
  QColor color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
};

}  // namespace ionlog

#pragma once

#include <QFont>
#include <QPushButton>

namespace ionlog {

// A push button of a fixed design size whose caption is always shown whole. Styles keep margins
// of their own inside a button (the Windows styles wider ones than Fusion), and a caption that
// fills its design width in one style is cut at both ends in another; this button draws its
// caption one pixel size smaller at a time until it fits the style's contents rectangle.
class FittingPushButton : public QPushButton {
  Q_OBJECT

 public:
  FittingPushButton(const QString& caption, QWidget* parent);

  // The font the caption is drawn in: the button's own, or the largest smaller pixel size with
  // which the caption fits (never below a legible 8 pixels).
  QFont CaptionFont() const;
  // The width the style leaves for the caption.
  int CaptionWidth() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace ionlog

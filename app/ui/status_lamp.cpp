/*
 * Paints the lamp from one stored colour: SetBusy picks it and requests a repaint, and paintEvent
 * fills the whole widget with it before drawing both bevels on top.
 */
#include "app/ui/status_lamp.h"

#include <qdrawutil.h>

#include <QPainter>

namespace ionlog {
namespace {

constexpr int kBevelWidth = 3;
constexpr int kBorderWidth = 1;

}  // namespace

StatusLamp::StatusLamp(QWidget* parent) : QWidget(parent) { SetBusy(false); }

void StatusLamp::SetBusy(bool busy) {
  color_ = busy ? QColor(255, 0, 0) : palette().color(QPalette::Button);
  update();
}

void StatusLamp::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), color_);
  qDrawShadePanel(&painter, rect(), palette(), false, kBevelWidth);
  // The inner bevel starts 3 + 1 = 4 pixels in from each side.
  const QRect inner = rect().adjusted(kBevelWidth + kBorderWidth, kBevelWidth + kBorderWidth,
                                      -(kBevelWidth + kBorderWidth), -(kBevelWidth + kBorderWidth));
  qDrawShadePanel(&painter, inner, palette(), true, kBevelWidth);
}

}  // namespace ionlog

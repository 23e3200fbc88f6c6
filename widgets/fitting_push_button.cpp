/*
 * Shrinks a caption to the room the current style leaves. Every paint measures afresh and caches
 * nothing, so a changed text, size or style needs no extra call.
 */
#include "widgets/fitting_push_button.h"

#include <QFontMetrics>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace ionlog {
namespace {

constexpr int kSmallestPixelSize = 8;

}  // namespace

FittingPushButton::FittingPushButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent) {}

int FittingPushButton::CaptionWidth() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
}

QFont FittingPushButton::CaptionFont() const {
  // Works on a copy: the button's own font stays whole, so the caption grows back when there is
  // room.
  QFont caption_font = font();
  const int width = CaptionWidth();
  // Fonts given in points have no pixel size to step; the program's are in pixels.
  while (caption_font.pixelSize() > kSmallestPixelSize &&
         QFontMetrics(caption_font).horizontalAdvance(text()) > width) {
    caption_font.setPixelSize(caption_font.pixelSize() - 1);
  }
  return caption_font;
}

void FittingPushButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QFont caption_font = CaptionFont();
  painter.setFont(caption_font);
  // initStyleOption filled in the button's own font; the style must measure with the one it draws
  // in.
  option.fontMetrics = QFontMetrics(caption_font);
  painter.drawControl(QStyle::CE_PushButton, option);
}

}  // namespace ionlog

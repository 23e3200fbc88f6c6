/*
 * Paints a widget into a vector drawing or a pixel image and sends the encoded bytes to a
 * QSaveFile, which both branches commit at the end. A failure throws before that point, so the
 * older picture stays.
 */
#include "chart/ui/chart_picture.h"

#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QWidget>

#include "platform/error.h"

namespace ionlog {
namespace {

[[noreturn]] void Fail(const QString& path, const QString& why) {
  throw Error(QStringLiteral("Не удалось сохранить рисунок %1: %2").arg(path, why).toStdString());
}

}  // namespace

void WritePicture(QWidget* widget, const QString& path, PictureFormat format) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) Fail(path, file.errorString());
  const QSize size = widget->size();
  if (format == PictureFormat::kSvg) {
    QSvgGenerator svg;
    svg.setOutputDevice(&file);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(QStringLiteral("График"));
    QPainter painter;
    if (!painter.begin(&svg)) Fail(path, QStringLiteral("SVG"));
    widget->render(&painter);
    // The generator writes its document to the device when painting ends, so this must precede the
    // commit.
    painter.end();
  } else {
    // Sized in device pixels: 800x600 at ratio 2 gives 1600x1200, which the ratio set next maps
    // back to the widget's coordinates.
    QImage image(size * widget->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(widget->devicePixelRatio());
    image.fill(widget->palette().color(QPalette::Window));
    widget->render(&image);
    if (!image.save(&file, "PNG")) Fail(path, file.errorString());
  }
  if (!file.commit()) Fail(path, file.errorString());
}

}  // namespace ionlog

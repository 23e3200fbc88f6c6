#pragma once

#include <QString>

class QWidget;

namespace ionlog {

enum class PictureFormat { kPng, kSvg };

// Writes what `widget` shows to `path` as a PNG image or an SVG drawing, through a temporary
// file beside it that replaces the target only when complete. Throws Error on failure.
void WritePicture(QWidget* widget, const QString& path, PictureFormat format);

}  // namespace ionlog

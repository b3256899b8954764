// The demo's pictures as PNG files, written without Qt's image writer: a write through it first
// loads every image format plugin installed (a dozen libraries), on the demo's thread while the
// window's types load, and they take the dynamic loader's lock that the type loader needs too.
#pragma once

#include <QImage>
#include <QString>

namespace tovren::ui::demo {

// The image's pixels as an RGBA PNG whose data is stored uncompressed (the demo's files last as
// long as the process and are read once). Empty for a null image.
QByteArray stored_png(const QImage& image);

// Writes stored_png(image) to `path`; false when the file could not be written whole.
bool write_stored_png(const QImage& image, const QString& path);

}  // namespace tovren::ui::demo

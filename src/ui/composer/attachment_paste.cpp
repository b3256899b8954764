/*
 * Takes a picture from the clipboard's data in two steps. clipboard_image picks the first image
 * format that has bytes, or encodes the picture object as PNG when none has. pasted_image_file
 * then passes the bytes of a listed format through unchanged and re-encodes the others through
 * png_of.
 */
#include "ui/composer/attachment_paste.h"

#include <QBuffer>
#include <QImage>
#include <QMimeData>

#include <array>
#include <utility>

namespace tovren::ui::composer {
namespace {

struct KeptFormat {
  const char* mime_type;
  const char* extension;
};
constexpr std::array<KeptFormat, 6> kept_formats{{
    {"image/jpeg", "jpg"},
    {"image/jpg", "jpg"},
    {"image/webp", "webp"},
    {"image/gif", "gif"},
    {"image/bmp", "bmp"},
    {"image/png", "png"},
}};

std::optional<QByteArray> png_of(const QImage& image) {
  if (image.isNull()) return std::nullopt;
  QByteArray png;
  QBuffer out(&png);
  out.open(QIODevice::WriteOnly);
  if (!image.save(&out, "PNG")) return std::nullopt;
  return png;
}

}  // namespace

std::optional<ClipboardImage> clipboard_image(const QMimeData* data) {
  if (!data) return std::nullopt;
  for (const QString& format : data->formats()) {
    if (!format.startsWith(QLatin1String("image/"), Qt::CaseInsensitive)) continue;
    QByteArray bytes = data->data(format);
    // A format can be announced and still deliver nothing; skipping it lets a later format, or the
    // picture object below, supply the picture.
    if (bytes.isEmpty()) continue;
    return ClipboardImage{format.toLower().toStdString(), std::move(bytes)};
  }
  // A picture another program put on the clipboard as a picture object alone.
  if (data->hasImage()) {
    if (auto png = png_of(qvariant_cast<QImage>(data->imageData()))) return ClipboardImage{"image/png", std::move(*png)};
  }
  return std::nullopt;
}

Result<PastedImageFile> pasted_image_file(const ClipboardImage& image) {
  for (const KeptFormat& kept : kept_formats) {
    // An exact comparison is enough because clipboard_image has put the MIME type in lower case.
    if (image.mime_type == kept.mime_type) return PastedImageFile{image.bytes, kept.extension};
  }
  // Decoded by its content, not by the name the clipboard gave it.
  QImage decoded = QImage::fromData(image.bytes);
  if (decoded.isNull()) {
    // When the content alone is not recognised, the subtype serves as a format hint:
    // "image/svg+xml" loses its first 6 characters, and the part before the "+" gives "svg".
    const QByteArray subtype = QByteArray::fromStdString(image.mime_type).mid(6).split('+').front();
    decoded = QImage::fromData(image.bytes, subtype.constData());
  }
  std::optional<QByteArray> png = png_of(decoded);
  if (!png) return fail("could not read the pasted picture (" + image.mime_type + ")");
  return PastedImageFile{std::move(*png), "png"};
}

}  // namespace tovren::ui::composer

/*
 * Decodes picture bytes held in memory in two steps on one reader: the header is checked for
 * format and size, then the pixels are read. A refusal in either step comes back as an error text
 * instead of an image.
 */
#include "ui/media_cache/image_decode.h"

#include <QBuffer>
#include <QImageReader>

#include <fmt/format.h>

namespace tovren::ui::media_cache {

namespace {

Result<QSize> checked_size(QImageReader& reader) {
  if (!reader.canRead()) return fail("not a picture of a known format");
  if (vector_image_format(reader.format())) return fail("SVG pictures from outside are not drawn");
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return fail("the picture's header gives no size");
  // Widened before multiplying, as 65536 by 65536 would overflow an int. The limit itself passes:
  // 8000 by 5000 is exactly 40,000,000.
  const auto pixels = static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height());
  if (pixels > max_image_pixels)
    return fail(fmt::format("picture too large: {}x{} pixels (at most {})", size.width(), size.height(), max_image_pixels));
  return size;
}

}  // namespace

bool vector_image_format(const QByteArray& format) { return format == "svg" || format == "svgz"; }

Result<QImage> decode_image_bytes(const QByteArray& bytes) {
  // Declared before the reader, which keeps a pointer to it, so the buffer is destroyed last.
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  if (auto size = checked_size(reader); !size) return std::unexpected(size.error());
  QImage image = reader.read();
  if (image.isNull()) return fail("the picture could not be decoded: " + reader.errorString().toStdString());
  return image;
}

}  // namespace tovren::ui::media_cache

/*
 * Checks downloaded pictures against byte and pixel limits and turns them into the form a preview
 * carries. fetch_preview_image gets the bytes and hands them to normalize_preview_image, which
 * finds the format from the contents, tests the declared size, and then either passes a GIF to
 * check_gif or decodes, shrinks and encodes the picture. The order matters: each cheap test stands
 * before the costlier step it guards.
 */
#include "link_preview/preview_image.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cmath>

#include "link_preview/preview_log.h"
#include "link_preview/preview_fetch.h"

namespace tovren::link_preview {
namespace {

// Qt may have no error text to offer, in which case the message stands without a cause.
Error with_cause(const char* text, const QString& cause) {
  return cause.isEmpty() ? Error(text) : Error(text, {cause.toStdString()});
}

// The size is the one the caller read from the header; it goes into the result, while the budget
// counts the frames as decoded.
Result<PreviewImage> check_gif(const QByteArray& bytes, const QSize& size) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "gif");
  std::uint64_t decoded = 0;
  int frames = 0;
  while (reader.canRead()) {
    QImage frame;
    if (!reader.read(&frame)) return std::unexpected(with_cause("could not decode GIF preview frame", reader.errorString()));
    ++frames;
    // The budget is the sum over the frames: at 1000 x 1000 the 40th frame reaches 40,000,000 and
    // passes, the 41st fails. Testing inside the loop stops a long animation at that frame.
    decoded += static_cast<std::uint64_t>(frame.width()) * static_cast<std::uint64_t>(frame.height());
    if (decoded > preview_image_max_pixels) return fail("GIF preview exceeds the decoded pixel limit");
  }
  if (frames == 0) return fail("GIF preview has no frames");
  return PreviewImage{bytes, "image/gif", static_cast<std::uint32_t>(size.width()), static_cast<std::uint32_t>(size.height())};
}

}  // namespace

Result<PreviewImage> normalize_preview_image(const QByteArray& bytes) {
  log()->debug("link preview: validating image input_bytes={}", bytes.size());
  if (bytes.isEmpty()) return fail("preview image is empty");
  if (static_cast<std::uint64_t>(bytes.size()) > preview_image_max_bytes) return fail("preview image exceeds the byte limit");

  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  const QByteArray format = QImageReader::imageFormat(&buffer);
  // Qt sniffs SVG as well; only raster formats are accepted here.
  if (format.isEmpty() || format == "svg" || format == "svgz") return fail("preview image format is unknown");
  // The reader has to start at the first byte, wherever the format test left the buffer.
  buffer.seek(0);
  QImageReader reader(&buffer, format);
  // Without the transform the decoded picture keeps the orientation in which its size was declared
  // and tested.
  reader.setAutoTransform(false);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return std::unexpected(with_cause("could not read preview image dimensions", reader.errorString()));
  // The declared size decides before any pixel is decoded.
  if (static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height()) > preview_image_max_pixels)
    return fail("preview image exceeds the pixel limit");
  if (format == "gif") return check_gif(bytes, size);

  QImage image;
  if (!reader.read(&image)) return std::unexpected(with_cause("could not decode preview image", reader.errorString()));
  if (image.width() > preview_image_max_width || image.height() > preview_image_max_height) {
    // The smaller factor makes both sides fit: 2400 x 1000 gives 0.5 and 0.63, so the result is
    // 1200 x 500.
    const double factor = std::min(double(preview_image_max_width) / image.width(), double(preview_image_max_height) / image.height());
    // Rounding could bring a very thin picture to zero: 12000 x 1 is scaled by 0.1, and its height
    // stays 1.
    const int w = std::max(1, static_cast<int>(std::lround(image.width() * factor)));
    const int h = std::max(1, static_cast<int>(std::lround(image.height() * factor)));
    image = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  QByteArray out;
  QBuffer sink(&out);
  sink.open(QIODevice::WriteOnly);
  std::string mime;
  bool written = false;
  QString why;
  // The pixel format decides, not whether a pixel is in fact transparent. JPEG has no alpha
  // channel to keep it in.
  if (image.hasAlphaChannel()) {
    QImageWriter writer(&sink, "png");
    written = writer.write(image);
    why = writer.errorString();
    mime = "image/png";
  } else {
    QImageWriter writer(&sink, "jpeg");
    writer.setQuality(preview_jpeg_quality);
    written = writer.write(image.convertToFormat(QImage::Format_RGB888));
    why = writer.errorString();
    mime = "image/jpeg";
  }
  if (!written) return std::unexpected(with_cause("could not encode preview image", why));
  // Encoding anew can make a picture larger than it arrived, so the limit is tested again on the
  // output.
  if (static_cast<std::uint64_t>(out.size()) > preview_image_max_bytes) return fail("encoded preview image exceeds the byte limit");
  log()->debug("link preview: image ready input_bytes={} output_bytes={} width={} height={} mime_type={}", bytes.size(), out.size(),
               image.width(), image.height(), mime);
  return PreviewImage{std::move(out), std::move(mime), static_cast<std::uint32_t>(image.width()), static_cast<std::uint32_t>(image.height())};
}

QCoro::Task<Result<PreviewImage>> fetch_preview_image(QUrl url) {
  auto fetched = co_await fetch_preview_url(std::move(url), "image", preview_image_max_bytes);
  if (!fetched) co_return std::unexpected(fetched.error());
  // A substring test on the lower-cased type also catches "image/svg+xml" with parameters. When no
  // type was sent, the format test on the bytes still applies.
  if (fetched->content_type && QByteArray::fromStdString(*fetched->content_type).toLower().contains("svg"))
    co_return fail("SVG preview images are not supported");
  co_return normalize_preview_image(fetched->body);
}

}  // namespace tovren::link_preview

/*
 * Checks normalize_preview_image on pictures built in memory: the size it scales to, the format it
 * picks, the limits it enforces and the GIFs it leaves unchanged. Ordinary pictures are encoded
 * with Qt, while GIFs are written byte by byte, so that a tiny file can declare a huge canvas or
 * many frames.
 */
#include "link_preview/preview_image.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <gtest/gtest.h>

#include "preview_server.h"

namespace tovren::link_preview {
namespace {

QByteArray encoded(const QImage& image, const char* format) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, format).write(image);
  return out;
}

QImage filled(int w, int h, QImage::Format format, QColor colour) {
  QImage image(w, h, format);
  image.fill(colour);
  return image;
}

// A GIF of `frames` frames of w x h.
QByteArray animated_gif(int w, int h, int frames) {
  QByteArray gif("GIF89a");
  // GIF stores its 16-bit numbers low byte first: 500 is 0x01F4 and is written as F4 01.
  auto le16 = [&](int v) { gif.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
  le16(w);
  le16(h);
  gif.append(char(0x80)).append(char(0)).append(char(0));  // a global table of 2 colours
  gif.append(QByteArray("\x00\x00\x00\xff\xff\xff", 6));
  for (int i = 0; i < frames; ++i) {
    gif.append(QByteArray("\x21\xf9\x04\x00\x01\x00\x00\x00", 8));  // graphic control: 1/100 s
    gif.append(char(0x2c));
    le16(0);
    le16(0);
    le16(w);
    le16(h);
    // No local colour table and no interlacing, so the frame uses the global table.
    gif.append(char(0));
    // LZW minimum code size 2; clear, then a run the decoder fills with colour 0 to the end.
    gif.append(char(2)).append(char(2)).append(QByteArray("\x44\x01", 2)).append(char(0));
  }
  gif.append(char(0x3b));
  return gif;
}

struct SizeCase {
  int width, height;
  QImage::Format format;
  std::uint32_t out_width, out_height;
  const char* mime;
};

TEST(NormalizePreviewImage, FitsIntoTheBoxAndEncodesByAlpha) {
  // The scale is the smaller of 1200 / width and 630 / height: 2000 x 1000 gives 0.6 against 0.63,
  // hence 1200 x 600, and 1000 x 2000 gives 0.315, hence 315 x 630. Smaller pictures are not
  // enlarged. Only the picture with transparency becomes PNG.
  const SizeCase cases[] = {
      {2000, 1000, QImage::Format_RGB32, 1200, 600, "image/jpeg"},
      {1000, 2000, QImage::Format_RGB32, 315, 630, "image/jpeg"},
      {1200, 630, QImage::Format_RGB32, 1200, 630, "image/jpeg"},
      {800, 600, QImage::Format_ARGB32, 800, 600, "image/png"},
      {100, 50, QImage::Format_RGBX64, 100, 50, "image/jpeg"},
  };
  for (const SizeCase& c : cases) {
    const QImage source = filled(c.width, c.height, c.format, c.format == QImage::Format_ARGB32 ? QColor(10, 20, 30, 100) : QColor(10, 120, 200));
    auto image = normalize_preview_image(encoded(source, "png"));
    ASSERT_TRUE(image) << c.width << "x" << c.height << ": " << image.error().full_text();
    EXPECT_EQ(image->width, c.out_width) << c.width << "x" << c.height;
    EXPECT_EQ(image->height, c.out_height) << c.width << "x" << c.height;
    EXPECT_EQ(image->mime_type, c.mime) << c.width << "x" << c.height;
    // Decoding the result shows that the bytes really have the size the fields report.
    const QImage back = QImage::fromData(image->bytes);
    EXPECT_EQ(back.size(), QSize(int(c.out_width), int(c.out_height)));
  }
}

TEST(NormalizePreviewImage, RefusesBeforeDecoding) {
  EXPECT_EQ(normalize_preview_image({}).error().text, "preview image is empty");
  // 5,242,881 is 5 x 1024 x 1024 + 1, one byte over 5 MiB. The content is no picture, so the error
  // also shows that the size is tested before the format.
  EXPECT_EQ(normalize_preview_image(QByteArray(5'242'881, 'x')).error().text, "preview image exceeds the byte limit");
  EXPECT_EQ(normalize_preview_image("plain words, no picture").error().text, "preview image format is unknown");
  EXPECT_EQ(normalize_preview_image("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>").error().text,
            "preview image format is unknown");
  // 8000 x 5001 = 40,008,000 pixels declared by a file of a few dozen bytes.
  const QByteArray declared_huge = animated_gif(8000, 5001, 1);
  // The file has 43 bytes: 19 for the header and colour table, 23 for the frame and 1 for the
  // trailer. Its refusal must therefore come from the declared size.
  ASSERT_LT(declared_huge.size(), 100);
  EXPECT_EQ(normalize_preview_image(declared_huge).error().text, "preview image exceeds the pixel limit");
  // 8000 x 5000 passes the header test (the decoder's own memory limit may still refuse the frame).
  auto at_limit = normalize_preview_image(animated_gif(8000, 5000, 1));
  EXPECT_TRUE(at_limit || at_limit.error().text != "preview image exceeds the pixel limit");
}

TEST(NormalizePreviewImage, GifsPassByteForByteWithinTheFrameBudget) {
  // The budget counts all frames together: 500 x 500 x 160 is 40,000,000 and passes, while one
  // more frame makes 40,250,000 and is refused.
  const QByteArray within = animated_gif(500, 500, 160);  // 40,000,000 pixels decoded
  auto kept = normalize_preview_image(within);
  ASSERT_TRUE(kept) << kept.error().full_text();
  // Equal bytes show that the GIF was not encoded again, which keeps its animation.
  EXPECT_EQ(kept->bytes, within);
  EXPECT_EQ(kept->mime_type, "image/gif");
  EXPECT_EQ(kept->width, 500u);
  EXPECT_EQ(kept->height, 500u);
  EXPECT_EQ(normalize_preview_image(animated_gif(500, 500, 161)).error().text, "GIF preview exceeds the decoded pixel limit");
}

}  // namespace
}  // namespace tovren::link_preview

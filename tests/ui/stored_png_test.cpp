// The demo's pictures written as stored PNG files: Qt's own reader gives back every pixel, at
// sizes whose pixel data spans several stored blocks and odd rows.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include "ui/demo/stored_png.h"

namespace stored_png_test {

using namespace tovren::ui::demo;

QImage pattern(int width, int height, bool translucent) {
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, qRgba((x * 7) & 0xFF, (y * 13) & 0xFF, (x + y) & 0xFF, translucent ? (x * y) & 0xFF : 0xFF));
  return image;
}

TEST(StoredPng, QtsReaderGivesBackEveryPixel) {
  struct Case {
    int width, height;
    bool translucent;
  };
  // One pixel; one row; a picture of exactly one stored block (65,535 bytes with the filter bytes:
  // 3 rows of 5,461 pixels); the demo's own sizes, hundreds of blocks with a short last one.
  for (const Case& c : {Case{1, 1, false}, Case{333, 1, true}, Case{5461, 3, false}, Case{960, 480, false},
                        Case{801, 401, true}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    const QImage image = pattern(c.width, c.height, c.translucent);
    ASSERT_TRUE(write_stored_png(image, path));
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), "png");
    const QImage read = reader.read();
    ASSERT_FALSE(read.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(read.convertToFormat(QImage::Format_ARGB32), image);
  }
}

TEST(StoredPng, ANullImageOrAnUnwritablePathWritesNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  EXPECT_TRUE(stored_png(QImage()).isEmpty());
  EXPECT_FALSE(write_stored_png(QImage(), dir.filePath(QStringLiteral("null.png"))));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("null.png"))));
  EXPECT_FALSE(write_stored_png(pattern(4, 4, false), dir.filePath(QStringLiteral("missing/folder/x.png"))));
}

}  // namespace stored_png_test

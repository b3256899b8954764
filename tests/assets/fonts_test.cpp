#include "desktop/fonts.h"

#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>

#include "test_support.h"

namespace tovren {
namespace {

TEST(EmojiFont, LoadsResolvesAndDrawsEmojiForTextFonts) {
  test::gui_app();
  const Status loaded = load_emoji_font();
  ASSERT_TRUE(loaded) << loaded.error().full_text();

  // A text font without emoji, with the emoji family as its fallback, as the window root sets it.
  QFont font;
  font.setFamilies({QStringLiteral("DejaVu Sans"), QString::fromUtf8(emoji_font_family)});
  font.setPixelSize(20);
  for (char32_t emoji : {U'\U0001F44D', U'\U0001F389', U'\U0001F980'}) {  // none of them in DejaVu Sans
    EXPECT_TRUE(QFontMetrics(font).inFontUcs4(emoji)) << std::hex << static_cast<unsigned>(emoji);
    QTextLayout layout(QString::fromUcs4(&emoji, 1), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].rawFont().familyName().toStdString(), emoji_font_family);
    ASSERT_EQ(runs[0].glyphIndexes().size(), 1);
    EXPECT_NE(runs[0].glyphIndexes()[0], 0u);
  }

  // Drawn in black, the emoji still shows its own colours.
  QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(Qt::black);
  painter.setFont(font);
  painter.drawText(QRect(0, 0, 64, 64), Qt::AlignCenter, QString::fromUcs4(U"\U0001F44D"));
  painter.end();
  int coloured = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 60) ++coloured;
    }
  }
  EXPECT_GT(coloured, 50);
}

}  // namespace
}  // namespace tovren

// A reaction key drawn from its cached picture (EmojiKeyView) measures and looks as a Text of the
// key in the same font: a chip keeps its width and the row its height, and the glyphs match but
// for antialiasing. Handed another key, the view draws the new key.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "desktop/fonts.h"
#include "qt_environment.h"

namespace tovren::ui::emoji_key_view_test {
namespace {

// The largest channel difference between the two items' areas of the window's frame, with the
// count of pixels differing by more than antialiasing does.
struct Difference {
  int most = 0;
  int far_off = 0;
};

Difference drawn_difference(const QImage& frame, QQuickItem* a, QQuickItem* b) {
  const qreal ratio = frame.devicePixelRatio();
  const QRect area_a = QRectF(a->mapToScene(QPointF(0, 0)) * ratio, a->size() * ratio).toAlignedRect();
  const QRect area_b = QRectF(b->mapToScene(QPointF(0, 0)) * ratio, b->size() * ratio).toAlignedRect();
  const QImage left = frame.copy(area_a).convertToFormat(QImage::Format_ARGB32);
  const QImage right = frame.copy(area_b).convertToFormat(QImage::Format_ARGB32);
  Difference d;
  for (int y = 0; y < std::min(left.height(), right.height()); ++y)
    for (int x = 0; x < std::min(left.width(), right.width()); ++x) {
      const QRgb p = left.pixel(x, y), q = right.pixel(x, y);
      const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
      d.most = std::max(d.most, most);
      if (most > 48) ++d.far_off;
    }
  return d;
}

// How many of the item's pixels differ from the window's background.
int drawn_pixels(const QImage& frame, QQuickItem* item) {
  const qreal ratio = frame.devicePixelRatio();
  const QImage area = frame.copy(QRectF(item->mapToScene(QPointF(0, 0)) * ratio, item->size() * ratio).toAlignedRect())
                          .convertToFormat(QImage::Format_ARGB32);
  int drawn = 0;
  for (int y = 0; y < area.height(); ++y)
    for (int x = 0; x < area.width(); ++x) drawn += area.pixel(x, y) != qRgb(0x36, 0x36, 0x3B);
  return drawn;
}

class EmojiKeyViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(load_emoji_font().has_value());
    engine_.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine_);
    // Each key twice, as a Text and as the view, side by side on a chip's background.
    component.setData(R"(
import QtQuick
import Tovren
Window {
  width: 600; height: 400; visible: true; color: "#36363B"
  property var keys: [["thumbs", "👍", "Noto Color Emoji"], ["heart", "❤️", "Noto Color Emoji"],
                      ["flag", "🏳️‍🌈", "Noto Color Emoji"], ["two", "👀🚀", "Noto Color Emoji"],
                      ["letters", "+1", "Noto Color Emoji"], ["custom", "Custom emoji", Theme.fontFamily]]
  Column {
    spacing: 4
    Repeater {
      model: keys
      // At whole pixels, as a chip places its key: the picture is not resampled.
      Row {
        required property var modelData
        Item { width: 200; height: 30; Text { objectName: modelData[0] + "-text"; text: modelData[1]; font.family: modelData[2]; font.pixelSize: Theme.rem; color: Theme.text } }
        Item { width: 200; height: 30; EmojiKeyView { objectName: modelData[0] + "-view"; text: modelData[1]; family: modelData[2]; pixelSize: Theme.rem; color: Theme.text } }
      }
    }
    EmojiKeyView { objectName: "handed"; text: "👍"; pixelSize: Theme.rem; color: Theme.text }
  }
}
)",
                      QUrl(QStringLiteral("qrc:/scene/EmojiKeys.qml")));
    window_.reset(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_TRUE(window_) << component.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }
  // Repeater's rows are items of the column, not its objects' children: found by walking the items.
  QQuickItem* item(const QString& name, QQuickItem* within = nullptr) {
    for (QQuickItem* child : (within ? within : window_->contentItem())->childItems()) {
      if (child->objectName() == name) return child;
      if (QQuickItem* found = item(name, child)) return found;
    }
    return nullptr;
  }

  QQmlEngine engine_;
  std::unique_ptr<QQuickWindow> window_;
};

TEST_F(EmojiKeyViewTest, MeasuresAndDrawsAsATextOfTheKey) {
  const QImage frame = window_->grabWindow();
  for (const char* key : {"thumbs", "heart", "flag", "two", "letters", "custom"}) {
    QQuickItem* text = item(QString::fromLatin1(key) + QStringLiteral("-text"));
    QQuickItem* view = item(QString::fromLatin1(key) + QStringLiteral("-view"));
    ASSERT_TRUE(text && view) << key;
    EXPECT_EQ(view->implicitWidth(), text->implicitWidth()) << key;
    EXPECT_EQ(view->implicitHeight(), text->implicitHeight()) << key;
    const QSizeF pixels = view->size() * frame.devicePixelRatio();
    EXPECT_EQ(view->property("pictureSize").toSize(), QSize(std::ceil(pixels.width()), std::ceil(pixels.height()))) << key;
    EXPECT_GT(drawn_pixels(frame, view), view->width() * view->height() / 8) << key;
    const Difference d = drawn_difference(frame, text, view);
    EXPECT_EQ(d.far_off, 0) << key << " differs by up to " << d.most;
  }
}

TEST_F(EmojiKeyViewTest, AViewHandedAnotherKeyDrawsAndMeasuresTheNewKey) {
  QQuickItem* handed = item(QStringLiteral("handed"));
  QQuickItem* flag = item(QStringLiteral("flag-text"));
  ASSERT_TRUE(handed && flag);
  handed->setProperty("text", QStringLiteral("🏳️‍🌈"));
  EXPECT_EQ(handed->implicitWidth(), flag->implicitWidth());
  // Drawn in the next frame as the flag's Text is, and back to nothing for an empty key.
  EXPECT_TRUE(QTest::qWaitFor([&] { return drawn_difference(window_->grabWindow(), flag, handed).far_off == 0; }, 5000));
  handed->setProperty("text", QString());
  EXPECT_EQ(handed->implicitWidth(), 0);
  EXPECT_TRUE(handed->property("pictureSize").toSize().isEmpty());
}

}  // namespace
}  // namespace tovren::ui::emoji_key_view_test

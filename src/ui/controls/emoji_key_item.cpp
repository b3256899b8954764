#include "ui/controls/emoji_key_item.h"

#include <QCache>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QTextLayout>

#include <memory>

namespace tovren::ui {
namespace {

struct KeyPictureId {
  QString text;
  QString family;
  qreal pixel_size;
  qreal ratio;
  QRgb colour;
  bool operator==(const KeyPictureId& other) const = default;
};

size_t qHash(const KeyPictureId& id, size_t seed = 0) {
  return qHashMulti(seed, id.text, id.family, id.pixel_size, id.ratio, id.colour);
}

struct KeyPicture {
  QImage image;
  QSizeF size{0, 0};  // in item units, as a Text of the key measures
};

// Laid out as a single-line Text lays out its text, so the picture and the size match what the
// chip showed before.
KeyPicture make_picture(const KeyPictureId& id) {
  QFont font(id.family);
  font.setPixelSize(std::max(1, qRound(id.pixel_size)));
  QTextLayout layout(id.text, font);
  QTextOption option;
  option.setUseDesignMetrics(false);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (line.isValid()) line.setLineWidth(qreal(INT_MAX) / 256);
  layout.endLayout();
  KeyPicture picture;
  if (!line.isValid()) return picture;
  picture.size = QSizeF(line.naturalTextWidth(), line.height());
  const QSize pixels(std::ceil(picture.size.width() * id.ratio), std::ceil(picture.size.height() * id.ratio));
  if (pixels.isEmpty()) return picture;
  picture.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
  picture.image.setDevicePixelRatio(id.ratio);
  picture.image.fill(Qt::transparent);
  QPainter painter(&picture.image);
  painter.setPen(QColor::fromRgba(id.colour));
  painter.setRenderHint(QPainter::TextAntialiasing);
  layout.draw(&painter, QPointF(0, 0));
  return picture;
}

// Process-wide: a conversation shows few distinct keys, every window and row shares them.
const KeyPicture& cached_picture(const KeyPictureId& id) {
  static QCache<KeyPictureId, KeyPicture> cache(256);
  if (const KeyPicture* held = cache.object(id)) return *held;
  auto* made = new KeyPicture(make_picture(id));
  cache.insert(id, made);
  return *made;
}

// The image node and the texture it draws, freed together on the render thread.
class KeyNode : public QSGNode {
 public:
  explicit KeyNode(QSGImageNode* image) : image_node(image) { appendChildNode(image); }
  QSGImageNode* image_node;
  std::unique_ptr<QSGTexture> texture;
  qint64 drawn = 0;  // the cache key of the image the texture holds
};

}  // namespace

EmojiKeyItem::EmojiKeyItem(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

void EmojiKeyItem::set_text(const QString& value) {
  if (text_ == value) return;
  text_ = value;
  emit textChanged();
  follow_key();
}

void EmojiKeyItem::set_pixel_size(qreal value) {
  if (pixel_size_ == value) return;
  pixel_size_ = value;
  emit pixelSizeChanged();
  follow_key();
}

void EmojiKeyItem::set_family(const QString& value) {
  if (family_ == value) return;
  family_ = value;
  emit familyChanged();
  follow_key();
}

void EmojiKeyItem::set_color(const QColor& value) {
  if (color_ == value) return;
  color_ = value;
  emit colorChanged();
  follow_key();
}

void EmojiKeyItem::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) follow_key();
}

void EmojiKeyItem::componentComplete() {
  QQuickItem::componentComplete();
  follow_key();
}

void EmojiKeyItem::follow_key() {
  // Made with all its properties set: a picture for each half-set key would cost a layout each.
  if (!isComponentComplete()) return;
  QImage next;
  QSizeF size(0, 0);
  if (!text_.isEmpty()) {
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const KeyPicture& picture = cached_picture({text_, family_, pixel_size_, ratio, color_.rgba()});
    next = picture.image;
    size = picture.size;
  }
  setImplicitSize(size.width(), size.height());
  if (next.cacheKey() == picture_.cacheKey()) return;
  picture_ = next;
  emit pictureChanged();
  update();
}

QSGNode* EmojiKeyItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<KeyNode*>(old);
  if (picture_.isNull()) {
    delete node;
    return nullptr;
  }
  if (!node) {
    node = new KeyNode(window()->createImageNode());
    node->image_node->setOwnsTexture(false);
    node->image_node->setFiltering(QSGTexture::Linear);
  }
  if (node->drawn != picture_.cacheKey()) {
    std::unique_ptr<QSGTexture> texture(window()->createTextureFromImage(picture_));
    node->image_node->setTexture(texture.get());
    node->texture = std::move(texture);
    node->drawn = picture_.cacheKey();
  }
  // Placed as the Text placed its line: at the item's top left, at the picture's own size.
  node->image_node->setRect(QRectF(QPointF(0, 0), picture_.deviceIndependentSize()));
  return node;
}

}  // namespace tovren::ui

/*
 * Carries shared pictures through QVariant and paints the one an item holds, scaled to fit and
 * centred. Owning and non-owning wrappers both unwrap through picture_of, so an item accepts
 * either and owns the picture while showing it.
 */
#include "ui/controls/message_picture_item.h"

#include <QPainter>

namespace tovren::ui {

QVariant message_picture_variant(const MessagePicture& picture) {
  return picture ? QVariant::fromValue(picture) : QVariant();
}

QVariant frame_picture_variant(const MessagePicture& picture) {
  return picture ? QVariant::fromValue(std::weak_ptr<const QImage>(picture)) : QVariant();
}

MessagePicture picture_of(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<MessagePicture>()) return value.value<MessagePicture>();
  // Locking gives null once the last owner has let the frame go.
  if (value.metaType() == QMetaType::fromType<std::weak_ptr<const QImage>>()) return value.value<std::weak_ptr<const QImage>>().lock();
  return nullptr;
}

MessagePictureItem::MessagePictureItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void MessagePictureItem::set_picture(const QVariant& value) {
  MessagePicture next = picture_of(value);
  // Compares pointers, not pixels: another QImage with equal content still counts as a change.
  if (next == picture_) return;
  picture_ = std::move(next);
  emit picture_changed();
  update();
}

void MessagePictureItem::paint(QPainter* painter) {
  if (!has_picture()) return;
  // A 400x200 picture in a 100x100 item becomes 100x50, drawn from (0, 25).
  QSizeF fitted = QSizeF(picture_->size()).scaled(size(), Qt::KeepAspectRatio);
  const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height());
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(target, *picture_);
}

}  // namespace tovren::ui

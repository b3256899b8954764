#include "ui/controls/message_picture_item.h"

#include <QPainter>

namespace tovren::ui {

QVariant message_picture_variant(const MessagePicture& picture) {
  return picture ? QVariant::fromValue(picture) : QVariant();
}

MessagePictureItem::MessagePictureItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void MessagePictureItem::set_picture(const QVariant& value) {
  MessagePicture next = value.canConvert<MessagePicture>() ? value.value<MessagePicture>() : nullptr;
  if (next == picture_) return;
  picture_ = std::move(next);
  emit picture_changed();
  update();
}

void MessagePictureItem::paint(QPainter* painter) {
  if (!has_picture()) return;
  QSizeF fitted = QSizeF(picture_->size()).scaled(size(), Qt::KeepAspectRatio);
  const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height());
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(target, *picture_);
}

}  // namespace tovren::ui

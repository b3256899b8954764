/*
 * Paints one video frame scaled into the item, either cropped to fill it or whole and centred. The
 * setters store a value, signal and ask for a repaint only on a real change; paint then works out
 * the target with frame_rect and maps the visible part back to frame pixels.
 */
#include "ui/call/call_frame_item.h"

#include <QPainter>
#include <QPainterPath>

namespace tovren::ui {

CallFrameItem::CallFrameItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void CallFrameItem::set_picture(const QVariant& value) {
  MessagePicture next = picture_of(value);
  if (next == picture_) return;
  picture_ = std::move(next);
  emit picture_changed();
  update();
}

void CallFrameItem::set_fills(bool on) {
  if (on == fills_) return;
  fills_ = on;
  emit looks_changed();
  update();
}

void CallFrameItem::set_radius(qreal value) {
  if (value == radius_) return;
  radius_ = value;
  emit looks_changed();
  update();
}

QRectF CallFrameItem::frame_rect(QSizeF frame, QSizeF box, bool fills) {
  if (frame.isEmpty() || box.isEmpty()) return {};
  // A 1280x720 frame in a 320x320 box becomes 320x180 at (0, 70) when whole. When filling it
  // becomes about 569x320 at x = -124, the negative offset being the part cropped on the left.
  const QSizeF drawn = frame.scaled(box, fills ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
  return {(box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2, drawn.width(), drawn.height()};
}

void CallFrameItem::paint(QPainter* painter) {
  if (!has_picture()) return;
  const QRectF box(0, 0, width(), height());
  const QRectF target = frame_rect(QSizeF(picture_->size()), box.size(), fills_);
  // Also keeps the division by the target's width below from dividing by zero.
  if (target.isEmpty()) return;
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->setRenderHint(QPainter::Antialiasing);
  if (radius_ > 0) {
    QPainterPath corners;
    corners.addRoundedRect(box, radius_, radius_);
    painter->setClipPath(corners);
  } else {
    painter->setClipRect(box);
  }
  // Only the part of the frame that shows is scaled (a cropped frame loses its edges).
  const QRectF shown = target.intersected(box);
  // Frame pixels per drawn unit; one factor serves both axes because the aspect ratio is kept. In
  // the filling example of 1280x720 in 320x320 it is 2.25, so the source starts at x = 280 and is
  // 720x720.
  const double scale = picture_->width() / target.width();
  const QRectF source((shown.x() - target.x()) * scale, (shown.y() - target.y()) * scale, shown.width() * scale,
                      shown.height() * scale);
  painter->drawImage(shown, *picture_, source);
}

}  // namespace tovren::ui

/*
 * Paints a picture through a rounded clip path; the setters skip unchanged values, and otherwise
 * signal and schedule the repaint that paint() answers.
 */
#include "ui/controls/crop_window_picture.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tovren::ui {

CropWindowPicture::CropWindowPicture(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void CropWindowPicture::set_picture(const QVariant& value) {
  // A value of another type clears the picture, after which paint() draws nothing.
  MessagePicture next = value.canConvert<MessagePicture>() ? value.value<MessagePicture>() : nullptr;
  if (next == picture_) return;
  picture_ = std::move(next);
  emit changed();
  update();
}

void CropWindowPicture::set_picture_rect(const QRectF& rect) {
  if (rect == picture_rect_) return;
  picture_rect_ = rect;
  emit changed();
  update();
}

void CropWindowPicture::set_radius(double radius) {
  if (radius == radius_) return;
  radius_ = radius;
  emit changed();
  update();
}

void CropWindowPicture::paint(QPainter* painter) {
  if (!picture_ || picture_->isNull()) return;
  // Capped at half the shorter side: radius 50 in an 80 by 60 item becomes 30.
  const double r = std::min({radius_, width() / 2, height() / 2});
  QPainterPath window;
  window.addRoundedRect(QRectF(0, 0, width(), height()), r, r);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  // Set before drawing, so parts of `picture_rect_` outside the window are cut off.
  painter->setClipPath(window);
  painter->drawImage(picture_rect_, *picture_);
}

}  // namespace tovren::ui

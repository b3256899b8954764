// A picture drawn at a given place and size inside a rounded window (a circle when the radius is
// at least half the side) and clipped to it: the picture editor's crop window.
#pragma once

#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "ui/controls/message_picture_item.h"

namespace tovren::ui {

class CropWindowPicture : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(CropWindowPicture)
  Q_PROPERTY(QVariant picture READ picture WRITE set_picture NOTIFY changed)
  Q_PROPERTY(QRectF pictureRect READ picture_rect WRITE set_picture_rect NOTIFY changed)
  Q_PROPERTY(double radius READ radius WRITE set_radius NOTIFY changed)

 public:
  explicit CropWindowPicture(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;

  QVariant picture() const { return message_picture_variant(picture_); }
  void set_picture(const QVariant& value);
  QRectF picture_rect() const { return picture_rect_; }
  void set_picture_rect(const QRectF& rect);
  double radius() const { return radius_; }
  void set_radius(double radius);

 signals:
  void changed();

 private:
  MessagePicture picture_;
  QRectF picture_rect_;
  double radius_ = 0;
};

}  // namespace tovren::ui

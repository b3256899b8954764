// A call tile's newest camera or screen frame: filling the tile and cropped, or whole and
// letter-boxed, inside the tile's rounded corners.
#pragma once

#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "ui/controls/message_picture_item.h"

namespace tovren::ui {

class CallFrameItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(CallFrameView)
  // The frame, as the stage's tiles hand it over (frame_picture_variant); the item holds it until
  // the next one comes.
  Q_PROPERTY(QVariant picture READ picture WRITE set_picture NOTIFY picture_changed)
  Q_PROPERTY(bool hasPicture READ has_picture NOTIFY picture_changed)
  // Fill the item and crop what overflows; otherwise the whole frame, centred.
  Q_PROPERTY(bool fills READ fills WRITE set_fills NOTIFY looks_changed)
  Q_PROPERTY(qreal radius READ radius WRITE set_radius NOTIFY looks_changed)

 public:
  explicit CallFrameItem(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;

  QVariant picture() const { return message_picture_variant(picture_); }
  void set_picture(const QVariant& value);
  bool has_picture() const { return picture_ && !picture_->isNull(); }
  bool fills() const { return fills_; }
  void set_fills(bool on);
  qreal radius() const { return radius_; }
  void set_radius(qreal value);

  // Where a frame of `frame` size is drawn in a box of `box` size.
  static QRectF frame_rect(QSizeF frame, QSizeF box, bool fills);

 signals:
  void picture_changed();
  void looks_changed();

 private:
  MessagePicture picture_;
  bool fills_ = false;
  qreal radius_ = 0;
};

}  // namespace tovren::ui

// A decrypted message picture as QML draws it: the picture the image cache holds in memory, fitted
// into the item (aspect kept, centred). Pictures of plain media are drawn from their cache files.
#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tovren::ui {

using MessagePicture = std::shared_ptr<const QImage>;

// Wraps a picture for QML (an opaque value QML hands back to MessagePictureView).
QVariant message_picture_variant(const MessagePicture& picture);
// Wraps a picture that is replaced many times a second (a call's video) without owning it: QML
// keeps each value it was handed until its garbage collector runs, and owned frames would pile up
// until then and go all at once. The views that show the frame hold it (CallFrameView).
QVariant frame_picture_variant(const MessagePicture& picture);
// The picture either wrapper holds; null for any other value or a frame already gone.
MessagePicture picture_of(const QVariant& value);

class MessagePictureItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(MessagePictureView)
  Q_PROPERTY(QVariant picture READ picture WRITE set_picture NOTIFY picture_changed)
  Q_PROPERTY(bool hasPicture READ has_picture NOTIFY picture_changed)

 public:
  explicit MessagePictureItem(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;

  QVariant picture() const { return message_picture_variant(picture_); }
  void set_picture(const QVariant& value);
  bool has_picture() const { return picture_ && !picture_->isNull(); }

 signals:
  void picture_changed();

 private:
  MessagePicture picture_;
};

}  // namespace tovren::ui

Q_DECLARE_METATYPE(tovren::ui::MessagePicture)

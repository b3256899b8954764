// A reaction key drawn from a picture made once per key, face, size, pixel ratio and colour. Laying
// out a colour emoji glyph costs the font engine a glyph load each time, and every chip of every row
// handed a message paid that; the picture is made with the same font and layout as a Text, and the
// item takes the Text's size.
#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tovren::ui {

class EmojiKeyItem : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(EmojiKeyView)
  Q_PROPERTY(QString text READ text WRITE set_text NOTIFY textChanged FINAL)
  Q_PROPERTY(qreal pixelSize READ pixel_size WRITE set_pixel_size NOTIFY pixelSizeChanged FINAL)
  // The emoji font unless told (a custom key without its picture names itself in the window's face).
  Q_PROPERTY(QString family READ family WRITE set_family NOTIFY familyChanged FINAL)
  // For a key the emoji font lacks glyphs for, drawn in a fallback face.
  Q_PROPERTY(QColor color READ color WRITE set_color NOTIFY colorChanged FINAL)
  // The picture drawn, in device pixels (empty while there is nothing to draw).
  Q_PROPERTY(QSize pictureSize READ picture_size NOTIFY pictureChanged FINAL)

 public:
  explicit EmojiKeyItem(QQuickItem* parent = nullptr);

  const QString& text() const { return text_; }
  void set_text(const QString& value);
  qreal pixel_size() const { return pixel_size_; }
  void set_pixel_size(qreal value);
  const QString& family() const { return family_; }
  void set_family(const QString& value);
  const QColor& color() const { return color_; }
  void set_color(const QColor& value);
  QSize picture_size() const { return picture_.size(); }

 signals:
  void textChanged();
  void pixelSizeChanged();
  void familyChanged();
  void colorChanged();
  void pictureChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void componentComplete() override;

 private:
  // Takes the cached picture and size for the key as it now is.
  void follow_key();

  QString text_;
  qreal pixel_size_ = 16;
  QString family_ = QStringLiteral("Noto Color Emoji");
  QColor color_ = Qt::black;
  QImage picture_;
};

}  // namespace tovren::ui

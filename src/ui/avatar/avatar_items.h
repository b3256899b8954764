// The avatar components as QML draws them: AvatarView paints a prepared avatar picture at the
// level that matches its on-screen size; GeneratedAvatar paints an initials tile.
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "ui/media_cache/avatar_image.h"

Q_DECLARE_METATYPE(tovren::ui::avatar::AvatarHandle)

namespace tovren::ui::avatar {

// Wraps an avatar picture for QML (an opaque value QML hands back to AvatarView).
QVariant avatar_variant(const AvatarHandle& image);

class AvatarViewItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(AvatarView)
  Q_PROPERTY(QVariant image READ image WRITE set_image NOTIFY image_changed)
  Q_PROPERTY(bool circular READ circular WRITE set_circular NOTIFY looks_changed)
  Q_PROPERTY(QColor background READ background WRITE set_background NOTIFY looks_changed)
  Q_PROPERTY(bool hasImage READ has_image NOTIFY image_changed)

 public:
  explicit AvatarViewItem(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;

  QVariant image() const { return avatar_variant(image_); }
  void set_image(const QVariant& value);
  bool has_image() const { return static_cast<bool>(image_); }
  bool circular() const { return circular_; }
  void set_circular(bool value);
  QColor background() const { return background_; }
  void set_background(const QColor& value);

 signals:
  void image_changed();
  void looks_changed();

 protected:
  AvatarHandle image_;
  bool circular_ = true;
  QColor background_;  // invalid: no flattening
};

class GeneratedAvatarItem : public tovren::ui::avatar::AvatarViewItem {  // qualified: QML then knows the base
  Q_OBJECT
  QML_NAMED_ELEMENT(GeneratedAvatar)
  // Either a name (its initial and colours follow from it) or the text and colours themselves.
  Q_PROPERTY(QString name READ name WRITE set_name NOTIFY tile_changed)
  // What the colours follow instead of the name: a person's user id (person_avatar_colours).
  Q_PROPERTY(QString colourKey READ colour_key WRITE set_colour_key NOTIFY tile_changed)
  Q_PROPERTY(QString text READ text WRITE set_text NOTIFY tile_changed)
  Q_PROPERTY(QColor tileColor READ tile_color WRITE set_tile_color NOTIFY tile_changed)
  Q_PROPERTY(QColor letterColor READ letter_color WRITE set_letter_color NOTIFY tile_changed)

 public:
  explicit GeneratedAvatarItem(QQuickItem* parent = nullptr);

  QString name() const { return name_; }
  void set_name(const QString& value);
  QString colour_key() const { return colour_key_; }
  void set_colour_key(const QString& value);
  QString text() const { return text_; }
  void set_text(const QString& value);
  QColor tile_color() const { return tile_color_; }
  void set_tile_color(const QColor& value);
  QColor letter_color() const { return letter_color_; }
  void set_letter_color(const QColor& value);

 signals:
  void tile_changed();

 protected:
  void updatePolish() override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  // The tile follows its properties once per frame, before the frame draws it, and not while it is
  // hidden: a row made for a list sets its name, shape and colours one by one, and a tile hidden
  // behind a picture never shows.
  void schedule_rebuild();
  void rebuild();

  bool rebuild_due_ = false;

  QString name_;
  QString colour_key_;
  QString text_;
  QColor tile_color_;
  QColor letter_color_;
};

}  // namespace tovren::ui::avatar

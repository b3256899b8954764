/*
 * Paints avatar pictures in QML items and, for generated tiles, decides when the picture must be
 * made again. Property setters ignore equal values and otherwise emit a signal; the signals lead
 * to a repaint or to a rebuild. A rebuild is only marked as due and asks for a polish, so several
 * changes in one frame end in a single request to AvatarRenderer. The resulting tile goes into the
 * image the base class paints.
 */
#include "ui/avatar/avatar_items.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include "ui/avatar/generated_avatar.h"
#include "ui/theme/theme.h"

namespace tovren::ui::avatar {

QVariant avatar_variant(const AvatarHandle& image) {
  if (!image) return {};
  return QVariant::fromValue(image);
}

AvatarViewItem::AvatarViewItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  connect(this, &AvatarViewItem::image_changed, this, [this] { update(); });
  connect(this, &AvatarViewItem::looks_changed, this, [this] { update(); });
}

void AvatarViewItem::set_image(const QVariant& value) {
  // A value that holds no avatar handle, such as undefined from QML, clears the picture.
  AvatarHandle next = value.canConvert<AvatarHandle>() ? value.value<AvatarHandle>() : AvatarHandle();
  if (next == image_) return;
  image_ = std::move(next);
  emit image_changed();
}

void AvatarViewItem::set_circular(bool value) {
  if (value == circular_) return;
  circular_ = value;
  emit looks_changed();
}

void AvatarViewItem::set_background(const QColor& value) {
  if (value == background_) return;
  background_ = value;
  emit looks_changed();
}

// The picture is a square with the shorter side's length, placed at the top left corner. A 40 by
// 32 item paints 32 by 32.
void AvatarViewItem::paint(QPainter* painter) {
  if (!image_ || image_->levels().empty()) return;
  auto size = static_cast<float>(std::min(width(), height()));
  float scale = window() ? static_cast<float>(window()->effectiveDevicePixelRatio()) : 1.0f;
  // Only the colour is passed on: the alpha of a valid background is dropped, and an invalid one
  // means no flattening.
  const std::optional<std::uint32_t> flatten =
      background_.isValid() ? std::optional<std::uint32_t>(background_.rgb() & 0xFFFFFF) : std::nullopt;
  // Scaled and clipped once per size and shape: a row handed another sender only copies it.
  painter->drawImage(QRectF(0, 0, size, size), image_->framed(size, scale, circular_, flatten));
}

GeneratedAvatarItem::GeneratedAvatarItem(QQuickItem* parent) : AvatarViewItem(parent) {
  connect(this, &GeneratedAvatarItem::tile_changed, this, &GeneratedAvatarItem::schedule_rebuild);
  // The shape matters to the tile as well as to its painting, since round and square tiles use
  // different letter weights.
  connect(this, &AvatarViewItem::looks_changed, this, &GeneratedAvatarItem::schedule_rebuild);
  connect(Theme::instance(), &Theme::changed, this, &GeneratedAvatarItem::schedule_rebuild);
}

// While hidden, the item only remembers that a rebuild is due; itemChange asks for the polish once
// it becomes visible.
void GeneratedAvatarItem::schedule_rebuild() {
  rebuild_due_ = true;
  if (isVisible()) polish();
}

void GeneratedAvatarItem::updatePolish() {
  AvatarViewItem::updatePolish();
  // Visibility is tested again because the item may have been hidden after the polish was
  // requested. The flag then stays set for the next showing.
  if (!rebuild_due_ || !isVisible()) return;
  rebuild_due_ = false;
  rebuild();
}

void GeneratedAvatarItem::itemChange(ItemChange change, const ItemChangeData& value) {
  AvatarViewItem::itemChange(change, value);
  if (change == ItemVisibleHasChanged && value.boolValue && rebuild_due_) polish();
}

void GeneratedAvatarItem::set_name(const QString& value) {
  if (value == name_) return;
  name_ = value;
  emit tile_changed();
}
void GeneratedAvatarItem::set_colour_key(const QString& value) {
  if (value == colour_key_) return;
  colour_key_ = value;
  emit tile_changed();
}
void GeneratedAvatarItem::set_text(const QString& value) {
  if (value == text_) return;
  text_ = value;
  emit tile_changed();
}
void GeneratedAvatarItem::set_tile_color(const QColor& value) {
  if (value == tile_color_) return;
  tile_color_ = value;
  emit tile_changed();
}
void GeneratedAvatarItem::set_letter_color(const QColor& value) {
  if (value == letter_color_) return;
  letter_color_ = value;
  emit tile_changed();
}

// Explicit text and valid colours win over derived ones, each on its own: a tile can have a set
// background and still take its letter colour from the key or name.
void GeneratedAvatarItem::rebuild() {
  GeneratedAvatar spec;
  std::string name = name_.toStdString();
  AvatarColours colours = colour_key_.isEmpty() ? build_generated_avatar_colours(name)
                                                : person_avatar_colours(colour_key_.toStdString());
  spec.text = text_.isEmpty() ? name_initial(name) : text_.toStdString();
  spec.background = tile_color_.isValid() ? (tile_color_.rgb() & 0xFFFFFF) : colours.background;
  spec.foreground = letter_color_.isValid() ? (letter_color_.rgb() & 0xFFFFFF) : colours.foreground;
  spec.circular = circular_;
  spec.size = static_cast<float>(width());
  AvatarHandle tile = AvatarRenderer::instance().tile(spec);
  // The renderer may hand back the tile already shown, and then no repaint is needed.
  if (tile == image_) return;
  image_ = std::move(tile);
  update();
}

}  // namespace tovren::ui::avatar

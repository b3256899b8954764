/*
 * Carries the plain C++ label rules over to QML: each call converts its arguments, asks a rule
 * function and turns the answer into Qt types. Labels has no state of its own. State numbers and
 * counts arrive from QML unchecked, so they are brought into range here before they become enums
 * or integers.
 */
#include "ui/labels/labels.h"

#include <QColor>

#include <cmath>
#include <limits>

#include "ui/avatar/generated_avatar.h"
#include "ui/labels/control_labels.h"
#include "ui/labels/status_marks.h"
#include "ui/theme/theme.h"

namespace tovren::ui {

std::string own_avatar_initial(const std::string& display_name) {
  const QString name = QString::fromStdString(display_name);
  if (name.isEmpty()) return "?";
  // One whole character: a surrogate pair stays together.
  const qsizetype length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
  return name.left(length).toStdString();
}

namespace {
// QColor ignores the alpha bits of a QRgb, so a plain 0xRRGGBB value comes out opaque.
QColor colour(std::uint32_t rgb) { return QColor(static_cast<QRgb>(rgb)); }
}  // namespace

// The QML engine takes ownership of the singleton returned here.
Labels* Labels::create(QQmlEngine*, QJSEngine*) { return new Labels; }

QString Labels::controlButton(const QString& element_id, bool toggled) const {
  return QString::fromStdString(labels::control_button_label(element_id.toStdString(), toggled));
}

IconButtonItem Labels::iconButton(const QString& element_id, bool active, bool contrast) const {
  auto look = labels::icon_control_button(element_id.toStdString(), active, contrast);
  return {.label = QString::fromStdString(look.label),
          .background = colour(look.background),
          .has_background = look.has_background,
          .hover = colour(look.hover),
          .icon = colour(look.icon),
          .above = look.tooltip_above};
}

UnreadBadgeItem Labels::unreadBadge(double count, bool contrast) const {
  // QML numbers are doubles: a negative or absent count reads as 0, a huge one as the largest.
  std::uint64_t n = 0;
  // Converting a double outside the integer's range is undefined, hence the cap just below 2^64
  // (about 1.845e19). NaN and both infinities fail isfinite and leave 0; fractions are cut, so 2.7
  // counts as 2.
  if (std::isfinite(count) && count > 0)
    n = count >= 1.8e19 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(count);
  auto badge = labels::unread_count_badge(n, contrast);
  return {.text = QString::fromStdString(badge.text),
          .height = badge.height,
          .min_width = badge.min_width,
          .padding = badge.side_padding,
          .circle = badge.circle,
          .background = colour(badge.background),
          .border = colour(badge.border),
          .border_width = badge.border_width,
          .text_colour = colour(badge.text_colour),
          .text_rem = badge.text_rem};
}

RailIndicatorItem Labels::railIndicator(const QString& item_id, bool selected, bool unread, bool hovered) const {
  auto marker = labels::rail_item_indicator(item_id.toStdString(), selected, unread, hovered);
  return {.drawn = marker.drawn,
          .state = QString::fromStdString(marker.state),
          .from = marker.from,
          .to = marker.to,
          .animation_id = QString::fromStdString(marker.animation_id)};
}

double Labels::lineHeight(double font_px, double ascent, double descent) const {
  return labels::control_label_line_height(font_px, ascent, descent);
}

QString Labels::initial(const QString& name) const {
  // Follows the generated avatars' rule, which is separate from own_avatar_initial above.
  return QString::fromStdString(avatar::name_initial(name.toStdString()));
}

namespace {
EncryptionState encryption_state_of(int state) {
  // A number other than 0 or 1, such as -1, becomes Unknown, so the encryption calls below need no
  // range check.
  return state == 0 ? EncryptionState::NotEncrypted : state == 1 ? EncryptionState::Encrypted : EncryptionState::Unknown;
}
// No value means no mark, which QML sees as a fully transparent colour.
QColor colour_or_transparent(std::optional<std::uint32_t> rgb) {
  return rgb ? QColor(static_cast<QRgb>(*rgb)) : QColor(Qt::transparent);
}
}  // namespace

QString Labels::encryptionLabel(int state) const {
  const std::string_view label = encryption_label(encryption_state_of(state));
  // A string_view need not end in a null character, so its length is passed along.
  return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}

QColor Labels::encryptionWarning(int state, bool) const {
  return colour_or_transparent(encryption_warning_colour(encryption_state_of(state)));
}

QColor Labels::encryptionColour(int state, bool) const {
  return QColor(static_cast<QRgb>(encryption_colour(encryption_state_of(state))));
}

QString Labels::encryptionIcon(int state) const {
  const std::string_view icon = encryption_icon(encryption_state_of(state));
  return QString::fromUtf8(icon.data(), static_cast<qsizetype>(icon.size()));
}

QString Labels::encryptionNoticeTooltip(int state) const {
  const std::string_view tooltip = encryption_notice_tooltip(encryption_state_of(state));
  return QString::fromUtf8(tooltip.data(), static_cast<qsizetype>(tooltip.size()));
}

QColor Labels::presenceColour(int presence) const {
  // The check covers the whole enum only while Unknown stays its last enumerator; one added after
  // it would get no dot here and no name in presenceName.
  if (presence < 0 || presence > static_cast<int>(MemberPresence::Unknown)) return Qt::transparent;
  return colour_or_transparent(presence_dot_colour(static_cast<MemberPresence>(presence)));
}

QString Labels::presenceName(int presence) const {
  // Out of range gives an empty name, matching the missing dot.
  if (presence < 0 || presence > static_cast<int>(MemberPresence::Unknown)) return {};
  const std::string_view name = presence_name(static_cast<MemberPresence>(presence));
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

QColor Labels::markRing(const QColor& behind, bool) const {
  // rgb() carries alpha in its top byte. The mask leaves 0xRRGGBB for drawn_colour, so the ring is
  // opaque even over a translucent colour.
  return QColor(static_cast<QRgb>(drawn_colour(behind.rgb() & 0xFFFFFF)));
}

}  // namespace tovren::ui

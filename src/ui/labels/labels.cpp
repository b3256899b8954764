#include "ui/labels/labels.h"

#include <QColor>

#include <cmath>
#include <limits>

#include "ui/avatar/generated_avatar.h"
#include "ui/labels/control_labels.h"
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
QColor colour(std::uint32_t rgb) { return QColor(static_cast<QRgb>(rgb)); }
}  // namespace

Labels* Labels::create(QQmlEngine*, QJSEngine*) { return new Labels; }

QString Labels::controlButton(const QString& element_id, bool toggled) const {
  return QString::fromStdString(labels::control_button_label(element_id.toStdString(), toggled));
}

QVariantMap Labels::iconButton(const QString& element_id, bool active, bool contrast) const {
  auto look = labels::icon_control_button(element_id.toStdString(), active, contrast);
  return {{QStringLiteral("label"), QString::fromStdString(look.label)},
          {QStringLiteral("background"), colour(look.background)},
          {QStringLiteral("hasBackground"), look.has_background},
          {QStringLiteral("hover"), colour(look.hover)},
          {QStringLiteral("icon"), colour(look.icon)},
          {QStringLiteral("above"), look.tooltip_above}};
}

QVariantMap Labels::unreadBadge(double count, bool contrast) const {
  // QML numbers are doubles: a negative or absent count reads as 0, a huge one as the largest.
  std::uint64_t n = 0;
  if (std::isfinite(count) && count > 0)
    n = count >= 1.8e19 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(count);
  auto badge = labels::unread_count_badge(n, contrast);
  return {{QStringLiteral("text"), QString::fromStdString(badge.text)},
          {QStringLiteral("height"), badge.height},
          {QStringLiteral("minWidth"), badge.min_width},
          {QStringLiteral("padding"), badge.side_padding},
          {QStringLiteral("circle"), badge.circle},
          {QStringLiteral("background"), colour(badge.background)},
          {QStringLiteral("border"), colour(badge.border)},
          {QStringLiteral("borderWidth"), badge.border_width},
          {QStringLiteral("textColour"), colour(badge.text_colour)},
          {QStringLiteral("textRem"), badge.text_rem}};
}

QVariantMap Labels::railIndicator(const QString& item_id, bool selected, bool unread, bool hovered) const {
  auto marker = labels::rail_item_indicator(item_id.toStdString(), selected, unread, hovered);
  return {{QStringLiteral("drawn"), marker.drawn},
          {QStringLiteral("state"), QString::fromStdString(marker.state)},
          {QStringLiteral("from"), marker.from},
          {QStringLiteral("to"), marker.to},
          {QStringLiteral("animationId"), QString::fromStdString(marker.animation_id)}};
}

double Labels::lineHeight(double font_px, double ascent, double descent) const {
  return labels::control_label_line_height(font_px, ascent, descent);
}

QString Labels::initial(const QString& name) const {
  return QString::fromStdString(avatar::name_initial(name.toStdString()));
}

}  // namespace tovren::ui

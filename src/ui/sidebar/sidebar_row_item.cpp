/*
 * Keeps a sidebar row's derived look in step with the values it is given. The setters ignore an
 * unchanged value and otherwise store it and emit its signal; those whose value affects the look
 * then call follow(). That method works out emphasis, icon, encryption label, picture, badge and
 * closed reason from the current fields, and also runs at construction and on a theme change.
 */
#include "ui/sidebar/sidebar_row_item.h"

#include <QColor>
#include <QUrl>

#include "ui/labels/status_marks.h"
#include "ui/theme/theme.h"

namespace tovren::ui {

namespace {
// The address the program's icon images are asked for by: the icon's file and its colour, as
// "#rrggbb" (with the alpha first when not opaque), percent-encoded.
QString icon_address(const QString& name, const QColor& colour) {
  // The encoding is needed because a bare "#" would start the address's fragment and cut the
  // colour off the query: "#ffffff" is sent as "%23ffffff".
  const QString hex = colour.name(colour.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
  return QStringLiteral("image://tovren/icons/") + name + QStringLiteral(".svg?color=") +
         QString::fromLatin1(QUrl::toPercentEncoding(hex));
}
}  // namespace

SidebarRowItem::SidebarRowItem(QQuickItem* parent) : QQuickItem(parent) {
  // The icon's colour is the theme's: a change of contrast redraws it.
  connect(Theme::instance(), &Theme::changed, this, &SidebarRowItem::follow);
  // Run once by hand, so the derived values fit the defaults before any setter is called.
  follow();
}

void SidebarRowItem::set_index(int value) {
  if (index_ == value) return;
  // The index plays no part in the derived look, so follow() is not called.
  index_ = value;
  emit indexChanged();
  // A row being made tells its place once it is complete.
  if (isComponentComplete()) emit placeChanged(this);
}

void SidebarRowItem::set_open_enabled(bool value) {
  if (open_enabled_ == value) return;
  open_enabled_ = value;
  emit openEnabledChanged();
  follow();
}

void SidebarRowItem::set_open_tooltip(const QString& value) {
  if (open_tooltip_ == value) return;
  open_tooltip_ = value;
  emit openTooltipChanged();
  follow();
}

void SidebarRowItem::set_kind(const QString& value) {
  if (kind_ == value) return;
  kind_ = value;
  emit kindChanged();
  follow();
}

void SidebarRowItem::set_unread(bool value) {
  if (unread_ == value) return;
  unread_ = value;
  emit unreadChanged();
  follow();
}

void SidebarRowItem::set_badge(double value) {
  if (badge_ == value) return;
  badge_ = value;
  emit badgeChanged();
  follow();
}

void SidebarRowItem::set_menu_open(bool value) {
  if (menu_open_ == value) return;
  menu_open_ = value;
  emit menuOpenChanged();
  follow();
}

void SidebarRowItem::set_selected(bool value) {
  if (selected_ == value) return;
  selected_ = value;
  emit selectedChanged();
  follow();
}

void SidebarRowItem::set_encryption(int value) {
  if (encryption_ == value) return;
  encryption_ = value;
  emit encryptionChanged();
  follow();
}

void SidebarRowItem::set_avatar(const QVariant& value) {
  // A picture is a handle: the same handle is the same picture.
  if (avatar_ == value) return;
  avatar_ = value;
  emit avatarChanged();
  follow();
}

void SidebarRowItem::set_avatar_seed(const QString& value) {
  if (avatar_seed_ == value) return;
  avatar_seed_ = value;
  emit avatarSeedChanged();
  follow();
}

void SidebarRowItem::set_participants(const QVariantList& value) {
  // Lists are compared by content, so one built anew with equal people emits nothing. As with the
  // menu below, follow() does not read it.
  if (participants_ == value) return;
  participants_ = value;
  emit participantsChanged();
}

void SidebarRowItem::set_menu(const QVariantList& value) {
  if (menu_ == value) return;
  menu_ = value;
  emit menuChanged();
}

QString SidebarRowItem::actions_hint() const {
  return show_actions_ ? QStringLiteral("Shift+F10 opens conversation actions; Tab moves into the menu") : QString();
}

void SidebarRowItem::follow() {
  // Emphasis and voice are settled first, because the icon, its colour and the picture below read
  // them.
  take(emphasised_, selected_ || unread_, &SidebarRowItem::emphasisedChanged);
  take(voice_, kind_ == QLatin1String("voice"), &SidebarRowItem::voiceChanged);
  // Any kind other than "voice" and "direct", an empty one included, gets the hash icon.
  const QString icon = voice_ ? QStringLiteral("speaker")
                              : (kind_ == QLatin1String("direct") ? QStringLiteral("user") : QStringLiteral("hash"));
  // Compared before the new name is stored; afterwards the two would be equal, and a new icon in
  // the same colour would keep the old address.
  const bool icon_changed = icon_name_ != icon;
  take(icon_name_, icon, &SidebarRowItem::iconNameChanged);
  const Theme* theme = Theme::instance();
  const QColor colour = emphasised_ ? theme->text() : theme->muted_text();
  // Worked out again only when the icon or its colour changes: a row is told its values one by one.
  if (icon_changed || colour != icon_colour_ || icon_source_.isEmpty()) {
    icon_colour_ = colour;
    take(icon_source_, icon_address(icon_name_, colour), &SidebarRowItem::iconSourceChanged);
  }
  // A number outside 0 to 2 is read as 2, so -1 or 7 never becomes an enum value without a
  // meaning.
  const auto state = static_cast<EncryptionState>(encryption_ < 0 || encryption_ > 2 ? 2 : encryption_);
  const std::string_view label = ui::encryption_label(state);
  // A string view need not end in a null character, so its length is passed along.
  take(encryption_label_, QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size())),
       &SidebarRowItem::encryptionLabelChanged);
  take(encryption_warned_, state != EncryptionState::Encrypted, &SidebarRowItem::encryptionWarnedChanged);
  // A voice channel shows no picture even when it has one; for other rows a seed without an avatar
  // is enough.
  take(picture_shown_, !voice_ && (avatar_.isValid() || !avatar_seed_.isEmpty()), &SidebarRowItem::pictureShownChanged);
  // The badge gives way to the open menu: a count of 3 disappears when the menu opens and returns
  // when it closes.
  take(badge_shown_, badge_ > 0 && !menu_open_, &SidebarRowItem::badgeShownChanged);
  // A row that cannot be opened shows a reason only when there is a text to show.
  take(closed_reason_shown_, !open_enabled_ && !open_tooltip_.isEmpty(), &SidebarRowItem::closedReasonShownChanged);
}

}  // namespace tovren::ui

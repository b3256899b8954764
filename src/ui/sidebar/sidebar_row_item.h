// The item a sidebar row is drawn on. The row's values are held here rather than as QML
// properties: a space can hold thousands of rooms and a frame makes the items of every row it
// shows, where each declared QML property and each binding that works a value out of them costs
// the row's making. The few values the row's parts read besides the model's (the row's emphasis,
// its icon, whether its badge and its reason for being closed show) are worked out here and told
// only when they change.
#pragma once

#include <QColor>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tovren::ui {

class SidebarRowItem : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int index READ index WRITE set_index NOTIFY indexChanged REQUIRED FINAL)
  Q_PROPERTY(QString roomId READ room_id WRITE set_room_id NOTIFY roomIdChanged REQUIRED FINAL)
  Q_PROPERTY(QString elementId READ element_id WRITE set_element_id NOTIFY elementIdChanged REQUIRED FINAL)
  Q_PROPERTY(bool joined READ joined WRITE set_joined NOTIFY joinedChanged REQUIRED FINAL)
  Q_PROPERTY(bool nested READ nested WRITE set_nested NOTIFY nestedChanged REQUIRED FINAL)
  Q_PROPERTY(bool showActions READ show_actions WRITE set_show_actions NOTIFY showActionsChanged REQUIRED FINAL)
  Q_PROPERTY(bool openEnabled READ open_enabled WRITE set_open_enabled NOTIFY openEnabledChanged REQUIRED FINAL)
  Q_PROPERTY(QString openTooltip READ open_tooltip WRITE set_open_tooltip NOTIFY openTooltipChanged REQUIRED FINAL)
  Q_PROPERTY(QString name READ name WRITE set_name NOTIFY nameChanged REQUIRED FINAL)
  // "text", "voice", "direct", ...
  Q_PROPERTY(QString kind READ kind WRITE set_kind NOTIFY kindChanged REQUIRED FINAL)
  Q_PROPERTY(bool unread READ unread WRITE set_unread NOTIFY unreadChanged REQUIRED FINAL)
  // The mention count the badge shows (none at 0).
  Q_PROPERTY(double badge READ badge WRITE set_badge NOTIFY badgeChanged REQUIRED FINAL)
  Q_PROPERTY(bool menuOpen READ menu_open WRITE set_menu_open NOTIFY menuOpenChanged REQUIRED FINAL)
  Q_PROPERTY(bool selected READ selected WRITE set_selected NOTIFY selectedChanged REQUIRED FINAL)
  // The room's encryption, numbered as EncryptionState (0 not encrypted, 1 encrypted, 2 unknown), and
  // for a direct chat the other person's presence, numbered as MemberPresence (-1: no dot place).
  Q_PROPERTY(int encryption READ encryption WRITE set_encryption NOTIFY encryptionChanged REQUIRED FINAL)
  Q_PROPERTY(int presence READ presence WRITE set_presence NOTIFY presenceChanged REQUIRED FINAL)
  // The row's picture (a room's, or a direct chat's person's; undefined while none is loaded), the
  // text of the generated tile that stands in for it, the seed that tile's colour follows (empty:
  // no tile; the kind's icon instead) and the size of either, in pixels.
  Q_PROPERTY(QVariant avatar READ avatar WRITE set_avatar NOTIFY avatarChanged REQUIRED FINAL)
  Q_PROPERTY(QString avatarText READ avatar_text WRITE set_avatar_text NOTIFY avatarTextChanged REQUIRED FINAL)
  Q_PROPERTY(QString avatarSeed READ avatar_seed WRITE set_avatar_seed NOTIFY avatarSeedChanged REQUIRED FINAL)
  Q_PROPERTY(double avatarSize READ avatar_size WRITE set_avatar_size NOTIFY avatarSizeChanged REQUIRED FINAL)
  // A voice channel's participants (voiceParticipantItem), and the open room menu's entries
  // (sidebarMenuEntryItem).
  Q_PROPERTY(QVariantList participants READ participants WRITE set_participants NOTIFY participantsChanged REQUIRED FINAL)
  Q_PROPERTY(QVariantList menu READ menu WRITE set_menu NOTIFY menuChanged REQUIRED FINAL)

  // The height of what a voice channel's row shows below its box (its participants).
  Q_PROPERTY(double participantsHeight READ participants_height WRITE set_participants_height NOTIFY participantsHeightChanged FINAL)
  // The row's room menu and its closed reason, made the first time they show (most rows never
  // show either), and its actions, made while they show.
  Q_PROPERTY(QQuickItem* roomMenu READ room_menu WRITE set_room_menu NOTIFY roomMenuChanged FINAL)
  Q_PROPERTY(QQuickItem* closedReason READ closed_reason WRITE set_closed_reason NOTIFY closedReasonChanged FINAL)
  Q_PROPERTY(QQuickItem* actions READ actions WRITE set_actions NOTIFY actionsChanged FINAL)
  // The mention badge's pill and the box drawn behind a selected, hovered or focused row, made
  // while they show: most rows show neither.
  Q_PROPERTY(QQuickItem* badgePill READ badge_pill WRITE set_badge_pill NOTIFY badgePillChanged FINAL)
  Q_PROPERTY(QQuickItem* backdrop READ backdrop WRITE set_backdrop NOTIFY backdropChanged FINAL)
  // Selected or unread: the icon and the name are drawn in the strong colours.
  Q_PROPERTY(bool emphasised READ emphasised NOTIFY emphasisedChanged FINAL)
  Q_PROPERTY(bool voice READ voice NOTIFY voiceChanged FINAL)
  // The line icon of the row's kind.
  Q_PROPERTY(QString iconName READ icon_name NOTIFY iconNameChanged FINAL)
  // That icon's image, in the theme's colour for the row's emphasis (the text colour when
  // emphasised, the muted one otherwise).
  Q_PROPERTY(QString iconSource READ icon_source NOTIFY iconSourceChanged FINAL)
  // The channel icon's box names the room's encryption; a warning mark lies over it unless the room
  // is encrypted.
  Q_PROPERTY(QString encryptionLabel READ encryption_label NOTIFY encryptionLabelChanged FINAL)
  Q_PROPERTY(bool encryptionWarned READ encryption_warned NOTIFY encryptionWarnedChanged FINAL)
  // The line shows the picture or the generated tile rather than the kind's icon (a voice
  // channel always shows its icon).
  Q_PROPERTY(bool pictureShown READ picture_shown NOTIFY pictureShownChanged FINAL)
  // What a screen reader says besides the name of a row that has actions: how to reach them.
  Q_PROPERTY(QString actionsHint READ actions_hint NOTIFY showActionsChanged FINAL)
  // The mention badge shows while there is a count and the room menu is closed.
  Q_PROPERTY(bool badgeShown READ badge_shown NOTIFY badgeShownChanged FINAL)
  // A row whose open is not available says why while hovered.
  Q_PROPERTY(bool closedReasonShown READ closed_reason_shown NOTIFY closedReasonShownChanged FINAL)

 public:
  explicit SidebarRowItem(QQuickItem* parent = nullptr);

  int index() const { return index_; }
  void set_index(int value);
  const QString& room_id() const { return room_id_; }
  void set_room_id(const QString& value) { take(room_id_, value, &SidebarRowItem::roomIdChanged); }
  const QString& element_id() const { return element_id_; }
  void set_element_id(const QString& value) { take(element_id_, value, &SidebarRowItem::elementIdChanged); }
  bool joined() const { return joined_; }
  void set_joined(bool value) { take(joined_, value, &SidebarRowItem::joinedChanged); }
  bool nested() const { return nested_; }
  void set_nested(bool value) { take(nested_, value, &SidebarRowItem::nestedChanged); }
  bool show_actions() const { return show_actions_; }
  void set_show_actions(bool value) { take(show_actions_, value, &SidebarRowItem::showActionsChanged); }
  bool open_enabled() const { return open_enabled_; }
  void set_open_enabled(bool value);
  const QString& open_tooltip() const { return open_tooltip_; }
  void set_open_tooltip(const QString& value);
  const QString& name() const { return name_; }
  void set_name(const QString& value) { take(name_, value, &SidebarRowItem::nameChanged); }
  const QString& kind() const { return kind_; }
  void set_kind(const QString& value);
  bool unread() const { return unread_; }
  void set_unread(bool value);
  double badge() const { return badge_; }
  void set_badge(double value);
  bool menu_open() const { return menu_open_; }
  void set_menu_open(bool value);
  bool selected() const { return selected_; }
  void set_selected(bool value);
  int encryption() const { return encryption_; }
  void set_encryption(int value);
  int presence() const { return presence_; }
  void set_presence(int value) { take(presence_, value, &SidebarRowItem::presenceChanged); }
  const QVariant& avatar() const { return avatar_; }
  void set_avatar(const QVariant& value);
  const QString& avatar_text() const { return avatar_text_; }
  void set_avatar_text(const QString& value) { take(avatar_text_, value, &SidebarRowItem::avatarTextChanged); }
  const QString& avatar_seed() const { return avatar_seed_; }
  void set_avatar_seed(const QString& value);
  double avatar_size() const { return avatar_size_; }
  void set_avatar_size(double value) { take(avatar_size_, value, &SidebarRowItem::avatarSizeChanged); }
  bool picture_shown() const { return picture_shown_; }
  const QVariantList& participants() const { return participants_; }
  void set_participants(const QVariantList& value);
  const QVariantList& menu() const { return menu_; }
  void set_menu(const QVariantList& value);

  double participants_height() const { return participants_height_; }
  void set_participants_height(double value) { take(participants_height_, value, &SidebarRowItem::participantsHeightChanged); }

  QQuickItem* room_menu() const { return room_menu_; }
  void set_room_menu(QQuickItem* value) { take(room_menu_, value, &SidebarRowItem::roomMenuChanged); }
  QQuickItem* closed_reason() const { return closed_reason_; }
  void set_closed_reason(QQuickItem* value) { take(closed_reason_, value, &SidebarRowItem::closedReasonChanged); }

  QQuickItem* actions() const { return actions_; }
  void set_actions(QQuickItem* value) { take(actions_, value, &SidebarRowItem::actionsChanged); }

  QQuickItem* badge_pill() const { return badge_pill_; }
  void set_badge_pill(QQuickItem* value) { take(badge_pill_, value, &SidebarRowItem::badgePillChanged); }
  QQuickItem* backdrop() const { return backdrop_; }
  void set_backdrop(QQuickItem* value) { take(backdrop_, value, &SidebarRowItem::backdropChanged); }

  bool emphasised() const { return emphasised_; }
  bool voice() const { return voice_; }
  const QString& icon_name() const { return icon_name_; }
  const QString& icon_source() const { return icon_source_; }
  const QString& encryption_label() const { return encryption_label_; }
  bool encryption_warned() const { return encryption_warned_; }
  QString actions_hint() const;
  bool badge_shown() const { return badge_shown_; }
  bool closed_reason_shown() const { return closed_reason_shown_; }

 signals:
  void activated(const QString& roomId);
  void menuToggled(const QString& roomId);
  void menuChosen(const QString& roomId, const QString& entryId);
  // The row's button took the keyboard focus (its list shows the row whole).
  void focusEntered(QQuickItem* item);
  // The row was made or moved in its list (the list keeps its items in row order).
  void placeChanged(QQuickItem* item);

  void indexChanged();
  void roomIdChanged();
  void elementIdChanged();
  void joinedChanged();
  void nestedChanged();
  void showActionsChanged();
  void openEnabledChanged();
  void openTooltipChanged();
  void nameChanged();
  void kindChanged();
  void unreadChanged();
  void badgeChanged();
  void menuOpenChanged();
  void selectedChanged();
  void encryptionChanged();
  void presenceChanged();
  void avatarChanged();
  void avatarTextChanged();
  void avatarSeedChanged();
  void avatarSizeChanged();
  void pictureShownChanged();
  void participantsChanged();
  void menuChanged();
  void participantsHeightChanged();
  void roomMenuChanged();
  void closedReasonChanged();
  void actionsChanged();
  void badgePillChanged();
  void backdropChanged();
  void emphasisedChanged();
  void voiceChanged();
  void iconNameChanged();
  void iconSourceChanged();
  void encryptionLabelChanged();
  void encryptionWarnedChanged();
  void badgeShownChanged();
  void closedReasonShownChanged();

 private:
  template <typename T>
  void take(T& held, const T& value, void (SidebarRowItem::*changed)()) {
    if (held == value) return;
    held = value;
    emit (this->*changed)();
  }
  // The values worked out of the others.
  void follow();

  int index_ = -1;
  QString room_id_, element_id_, open_tooltip_, name_, kind_;
  bool joined_ = true;
  bool nested_ = false;
  bool show_actions_ = true;
  bool open_enabled_ = true;
  bool unread_ = false;
  double badge_ = 0;
  bool menu_open_ = false;
  bool selected_ = false;
  int encryption_ = 1;
  int presence_ = -1;
  QVariant avatar_;
  QString avatar_text_ = QStringLiteral("#");
  QString avatar_seed_;
  double avatar_size_ = 20;
  bool picture_shown_ = false;
  QVariantList participants_;
  QVariantList menu_;
  double participants_height_ = 0;
  QQuickItem* room_menu_ = nullptr;
  QQuickItem* closed_reason_ = nullptr;
  QQuickItem* actions_ = nullptr;
  QQuickItem* badge_pill_ = nullptr;
  QQuickItem* backdrop_ = nullptr;

  bool emphasised_ = false;
  bool voice_ = false;
  QString icon_name_ = QStringLiteral("hash");
  QString icon_source_;
  QColor icon_colour_;
  QString encryption_label_;
  bool encryption_warned_ = false;
  bool badge_shown_ = false;
  bool closed_reason_shown_ = false;
};

}  // namespace tovren::ui

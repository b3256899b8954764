// The control label rules for QML, as the singleton `Labels`: QML asks, C++ decides.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <string>

class QQmlEngine;
class QJSEngine;

namespace tovren::ui {

// The own user's avatar initial (user widget, settings): one whole character, "?" for no name.
std::string own_avatar_initial(const std::string& display_name);

// An icon control button's look: its label (accessible name and tooltip), its background (none
// until hovered when it has none), hover and icon colours, and whether its tooltip shows above it.
struct IconButtonItem {
  Q_GADGET
  QML_VALUE_TYPE(iconButtonItem)
  Q_PROPERTY(QString label MEMBER label CONSTANT)
  Q_PROPERTY(QColor background MEMBER background CONSTANT)
  Q_PROPERTY(bool hasBackground MEMBER has_background CONSTANT)
  Q_PROPERTY(QColor hover MEMBER hover CONSTANT)
  Q_PROPERTY(QColor icon MEMBER icon CONSTANT)
  Q_PROPERTY(bool above MEMBER above CONSTANT)

 public:
  QString label;
  QColor background;
  bool has_background = true;
  QColor hover, icon;
  bool above = false;

  bool operator==(const IconButtonItem&) const = default;
};

// The unread count's badge: its text, size (a circle, or a pill with side padding), colours and
// text size in rem.
struct UnreadBadgeItem {
  Q_GADGET
  QML_VALUE_TYPE(unreadBadgeItem)
  Q_PROPERTY(QString text MEMBER text CONSTANT)
  Q_PROPERTY(double height MEMBER height CONSTANT)
  Q_PROPERTY(double minWidth MEMBER min_width CONSTANT)
  Q_PROPERTY(double padding MEMBER padding CONSTANT)
  Q_PROPERTY(bool circle MEMBER circle CONSTANT)
  Q_PROPERTY(QColor background MEMBER background CONSTANT)
  Q_PROPERTY(QColor border MEMBER border CONSTANT)
  Q_PROPERTY(double borderWidth MEMBER border_width CONSTANT)
  Q_PROPERTY(QColor textColour MEMBER text_colour CONSTANT)
  Q_PROPERTY(double textRem MEMBER text_rem CONSTANT)

 public:
  QString text;
  double height = 0, min_width = 0, padding = 0;
  bool circle = true;
  QColor background, border;
  double border_width = 0;
  QColor text_colour;
  double text_rem = 0;

  bool operator==(const UnreadBadgeItem&) const = default;
};

// A rail item's marker: whether it is drawn, its state, the heights it animates between and the
// id that restarts the animation.
struct RailIndicatorItem {
  Q_GADGET
  QML_VALUE_TYPE(railIndicatorItem)
  Q_PROPERTY(bool drawn MEMBER drawn CONSTANT)
  Q_PROPERTY(QString state MEMBER state CONSTANT)
  Q_PROPERTY(double from MEMBER from CONSTANT)
  Q_PROPERTY(double to MEMBER to CONSTANT)
  Q_PROPERTY(QString animationId MEMBER animation_id CONSTANT)

 public:
  bool drawn = false;
  QString state;
  double from = 0, to = 0;
  QString animation_id;

  bool operator==(const RailIndicatorItem&) const = default;
};

class Labels : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  static Labels* create(QQmlEngine*, QJSEngine*);

  // The accessible name and tooltip of the icon button with that element id.
  Q_INVOKABLE QString controlButton(const QString& element_id, bool toggled) const;
  // The look of the icon control button with that element id.
  Q_INVOKABLE tovren::ui::IconButtonItem iconButton(const QString& element_id, bool active, bool contrast) const;
  Q_INVOKABLE tovren::ui::UnreadBadgeItem unreadBadge(double count, bool contrast) const;
  // A rail item's marker.
  Q_INVOKABLE tovren::ui::RailIndicatorItem railIndicator(const QString& item_id, bool selected, bool unread,
                                                          bool hovered) const;
  Q_INVOKABLE double lineHeight(double font_px, double ascent, double descent) const;
  // The initial of a generated avatar or call tile for a display name.
  Q_INVOKABLE QString initial(const QString& name) const;
  // The encryption marks of a channel row (`state` numbered as EncryptionState): the icon box's
  // accessible name and tooltip, and the warning mark's colour (transparent: no mark). `contrast`
  // only makes QML re-ask.
  Q_INVOKABLE QString encryptionLabel(int state) const;
  Q_INVOKABLE QColor encryptionWarning(int state, bool contrast) const;
  // The encryption notice: its colour (`contrast` is there so a binding follows the setting), its
  // icon and its tooltip.
  Q_INVOKABLE QColor encryptionColour(int state, bool contrast) const;
  Q_INVOKABLE QString encryptionIcon(int state) const;
  Q_INVOKABLE QString encryptionNoticeTooltip(int state) const;
  // The presence dot of a `MemberPresence` (transparent: no dot), and the ring around it in the
  // colour of what lies behind the avatar, as drawn under the contrast setting.
  Q_INVOKABLE QColor presenceColour(int presence) const;
  Q_INVOKABLE QString presenceName(int presence) const;
  Q_INVOKABLE QColor markRing(const QColor& behind, bool contrast) const;
};

}  // namespace tovren::ui

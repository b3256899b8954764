// The control label rules for QML, as the singleton `Labels`: QML asks, C++ decides.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <string>

class QQmlEngine;
class QJSEngine;

namespace tovren::ui {

// The own user's avatar initial (user widget, settings): one whole character, "?" for no name.
std::string own_avatar_initial(const std::string& display_name);

class Labels : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  static Labels* create(QQmlEngine*, QJSEngine*);

  // The accessible name and tooltip of the icon button with that element id.
  Q_INVOKABLE QString controlButton(const QString& element_id, bool toggled) const;
  // {label, background, hasBackground, hover, icon, above} of an icon control button.
  Q_INVOKABLE QVariantMap iconButton(const QString& element_id, bool active, bool contrast) const;
  // {text, height, minWidth, padding, circle, background, border, borderWidth, textColour, textSize}.
  Q_INVOKABLE QVariantMap unreadBadge(double count, bool contrast) const;
  // {drawn, state, from, to, animationId} of a rail item's marker.
  Q_INVOKABLE QVariantMap railIndicator(const QString& item_id, bool selected, bool unread, bool hovered) const;
  Q_INVOKABLE double lineHeight(double font_px, double ascent, double descent) const;
  // The initial of a generated avatar or call tile for a display name.
  Q_INVOKABLE QString initial(const QString& name) const;
};

}  // namespace tovren::ui

// The hover backgrounds the window's interactive elements share: each preset names the colour an
// element takes while the pointer is over it, through the theme's high-contrast table. QML reads
// them from the singleton `Hover`.
#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

class QQmlEngine;
class QJSEngine;

namespace tovren::ui {

enum class HoverPreset {
  Bg35373c,      // picker cells, tabs and tone buttons
  Bg3a3d42,      // the message bar's buttons and the message menu's entries
  Bg232428,      // a message row
  Bg3f3f46,      // the add-reaction chip
  Choice315f52,  // a reaction chip: #315F52 when it is the user's own reaction, else #3F3F46
};

// The preset's hover background as drawn with or without high contrast.
std::uint32_t hover_background(HoverPreset preset, bool high_contrast, bool flag = false);

class Hover : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QColor bg35373c READ bg35373c NOTIFY changed)
  Q_PROPERTY(QColor bg3a3d42 READ bg3a3d42 NOTIFY changed)
  Q_PROPERTY(QColor bg232428 READ bg232428 NOTIFY changed)
  Q_PROPERTY(QColor bg3f3f46 READ bg3f3f46 NOTIFY changed)

 public:
  static Hover* instance();
  static Hover* create(QQmlEngine*, QJSEngine*);

  QColor bg35373c() const { return colour(HoverPreset::Bg35373c); }
  QColor bg3a3d42() const { return colour(HoverPreset::Bg3a3d42); }
  QColor bg232428() const { return colour(HoverPreset::Bg232428); }
  QColor bg3f3f46() const { return colour(HoverPreset::Bg3f3f46); }
  Q_INVOKABLE QColor choice315f52(bool flag) const { return colour(HoverPreset::Choice315f52, flag); }

 signals:
  void changed();

 private:
  explicit Hover(QObject* parent = nullptr);
  QColor colour(HoverPreset preset, bool flag = false) const;
};

}  // namespace tovren::ui

/*
 * Turns a hover preset into the colour to draw, passing it through the theme's table while high
 * contrast is on. The single Hover object stores no colours: it asks the theme on each read and
 * relays its `changed` signal, which makes QML read again.
 */
#include "ui/theme/hover_style.h"

#include <QQmlEngine>

#include "ui/theme/theme.h"

namespace tovren::ui {

std::uint32_t hover_background(HoverPreset preset, bool high_contrast, bool flag) {
  std::uint32_t rgb = 0;
  switch (preset) {
    case HoverPreset::Bg35373c: rgb = 0x35373C; break;
    case HoverPreset::Bg3a3d42: rgb = 0x3A3D42; break;
    case HoverPreset::Bg232428: rgb = 0x232428; break;
    case HoverPreset::Bg3f3f46: rgb = 0x3F3F46; break;
    case HoverPreset::Choice315f52: rgb = flag ? 0x315F52 : 0x3F3F46; break;
  }
  return high_contrast ? high_contrast_background(rgb) : rgb;
}

Hover::Hover(QObject* parent) : QObject(parent) {
  connect(Theme::instance(), &Theme::changed, this, &Hover::changed);
}

Hover* Hover::instance() {
  static Hover* hover = [] {
    auto* h = new Hover();
    // Otherwise the QML engine would own the object and could delete it while the static pointer
    // still refers to it.
    QQmlEngine::setObjectOwnership(h, QQmlEngine::CppOwnership);
    return h;
  }();
  return hover;
}

Hover* Hover::create(QQmlEngine*, QJSEngine*) { return instance(); }

QColor Hover::colour(HoverPreset preset, bool flag) const {
  return QColor(static_cast<QRgb>(hover_background(preset, Theme::instance()->high_contrast(), flag)));
}

}  // namespace tovren::ui

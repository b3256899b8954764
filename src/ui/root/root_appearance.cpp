// The appearance settings taking effect: text size, density, contrast and reduced motion reach the
// theme, the kit's palette and the window.
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QSettings>

#include <array>
#include <utility>

#include "base/files.h"
#include "ui/app/room_rules.h"
#include "ui/sidebar/sidebar_builder.h"
#include "ui/root/tovren.h"
#include "ui/theme/theme.h"

namespace tovren::ui {

const std::vector<std::pair<QPalette::ColorRole, QColor>>& high_contrast_palette_colours() {
  static const std::vector<std::pair<QPalette::ColorRole, QColor>> colours = [] {
    using R = QPalette::ColorRole;
    const QColor black(QRgb(0x000000)), white(QRgb(0xFFFFFF)), grey(QRgb(0x9A9A9A)), light_grey(QRgb(0xD5D5D5)),
        dark(QRgb(0x202020)),
        raised(QRgb(0x202226)), hover(QRgb(0x35373C)), accent(QRgb(0x57C7A1));
    return std::vector<std::pair<R, QColor>>{
        {R::Window, black},          {R::WindowText, white}, {R::Base, black},         {R::AlternateBase, dark},
        {R::ToolTipBase, black},     {R::ToolTipText, white}, {R::PlaceholderText, light_grey},
        {R::Text, white},            {R::Button, raised},    {R::ButtonText, white},   {R::BrightText, white},
        {R::Light, hover},           {R::Midlight, hover},   {R::Dark, dark},          {R::Mid, grey},
        {R::Shadow, black},          {R::Highlight, accent}, {R::HighlightedText, black},
        {R::Link, accent},           {R::LinkVisited, accent},
    };
  }();
  return colours;
}

QPalette appearance_palette(const QPalette& base, bool high_contrast) {
  QPalette palette = base;
  if (!high_contrast) return palette;
  for (const auto& [role, colour] : high_contrast_palette_colours()) palette.setColor(role, colour);
  return palette;
}

namespace {
// GTK's "gtk-enable-animations" in its settings file; the desktop writes it when animations are off.
std::optional<bool> gtk_animations_enabled(const QString& path) {
  if (!QFile::exists(path)) return std::nullopt;
  QSettings gtk(path, QSettings::IniFormat);
  QVariant value = gtk.value(QStringLiteral("Settings/gtk-enable-animations"));
  if (!value.isValid()) return std::nullopt;
  QString text = value.toString().trimmed().toLower();
  return !(text == QLatin1String("false") || text == QLatin1String("0"));
}
}  // namespace

bool system_prefers_reduced_motion() {
  auto config = xdg_directory("XDG_CONFIG_HOME", ".config");
  if (!config) return false;
  for (const char* folder : {"gtk-4.0", "gtk-3.0"}) {
    auto enabled = gtk_animations_enabled(QString::fromStdString((*config / folder / "settings.ini").string()));
    if (enabled) return !*enabled;
  }
  return false;
}

void Tovren::apply_appearance_settings() {
  auto& appearance = state_.settings.appearance;
  // 1 to 3: the clamped text size, density and contrast, published and given to the theme.
  appearance.text_percent = std::clamp<std::uint16_t>(appearance.text_percent, kMinTextPercent, kMaxTextPercent);
  const bool reduce_motion = appearance.reduce_motion.value_or(state_.system_reduce_motion);
  Theme::instance()->apply(appearance.text_percent, appearance.density, appearance.high_contrast, reduce_motion);
  // 4 and 5: the kit's colours from the copy taken at construction, high contrast over them.
  if (base_palette_) QGuiApplication::setPalette(appearance_palette(*base_palette_, appearance.high_contrast));
  // 6: the window's root font size follows the theme's rem (Main.qml binds it).
  // 7: reduced motion was handed to the theme above: the choice when set, else the system's.
  // 8: every region draws again under the new appearance; the sidebar gets a fresh snapshot.
  timeline_->rerender();
  server_rail_->rerender();
  member_list_->rerender();
  user_widget_->rerender();
  call_stage_->rerender();
  channel_sidebar_->set_snapshot(build_channel_sidebar_snapshot(state_, current_call_snapshot()));
}

}  // namespace tovren::ui

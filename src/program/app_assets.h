// The application's asset source: the program's own icons, then the component kit's assets.
//
// In QML the assets are reached through the image provider that install_app_assets() adds:
//   Image { source: "image://tovren/icons/close.svg"; sourceSize: Qt.size(20, 20) }
//   Button { icon.source: "image://tovren/icons/send.svg" }
// The icons are 24 x 24 line drawings in "currentColor"; "?color=<name>" after the path draws them in
// that colour, e.g. "image://tovren/icons/close.svg?color=" + encodeURIComponent(Theme.text).
// Without a requested size an icon is drawn at 24 x 24.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QQmlEngine;

namespace tovren {

class StartIcons;

// The program's own icon at exactly `path` ("icons/<name>.svg"); nothing for any other path.
std::optional<QByteArray> program_icon(std::string_view path);

// An SVG asset drawn as the image provider draws it: "currentColor" in `colour`, at `requested` (a
// side of 0 or less follows the other, none the natural size); `natural` gets the natural size.
// A null image when the SVG is not valid.
QImage draw_svg_asset(QByteArray svg, const std::optional<QColor>& colour, QSize requested, QSize* natural);

class AppAssets {
 public:
  // The kit's assets are the Qt resources under ":/qt-project.org", where Qt Quick Controls keep theirs.
  AppAssets();
  // Kit assets under another folder (a resource path or a directory), for tests.
  explicit AppAssets(QString kit_root);

  // The program's icon when `path` is exactly "icons/<name>.svg" of one of them, else the kit's asset
  // at `path`; nothing when neither has it.
  std::optional<QByteArray> load(std::string_view path) const;

  // Every asset path that starts with `prefix`, program icons and kit assets together, sorted, each once.
  std::vector<std::string> list(std::string_view prefix) const;

 private:
  QString kit_root_;
};

// The image provider id under which install_app_assets() serves the assets ("image://tovren/<path>").
inline constexpr const char* app_assets_provider_id = "tovren";

// Makes the assets reachable from QML as "image://tovren/<path>". Call before loading QML.
// With `start_icons` the program icons asked for are noted there, and those drawn ahead come from it.
void install_app_assets(QQmlEngine& engine, std::shared_ptr<StartIcons> start_icons = nullptr);

}  // namespace tovren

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
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QQmlEngine;

namespace tovren {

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
void install_app_assets(QQmlEngine& engine);

}  // namespace tovren

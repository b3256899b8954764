/*
 * Finds image assets by path and draws them for QML, with the icons embedded in the program
 * winning over files under a kit folder. An image request is split into path and query, its bytes
 * are fetched, and they are then decoded as a raster image or rendered as SVG in the asked size
 * and colour. Embedded SVG icons pass the shared start list first, which is told of the request
 * and may return a finished drawing instead.
 */
#include "program/app_assets.h"

#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QSvgRenderer>
#include <QUrl>

#include <algorithm>

#include <tovren/embedded_assets.h>

#include "program/start_icons.h"

namespace tovren {

namespace {

// Stands in when an SVG gives no usable default size, so the natural size is never empty and
// deriving a missing side cannot divide by zero.
constexpr QSize default_icon_size(24, 24);

QString to_qstring(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Draws an asset for QML: SVG through Qt Svg, other images through Qt's image readers.
class AppAssetsImageProvider final : public QQuickImageProvider {
 public:
  explicit AppAssetsImageProvider(std::shared_ptr<StartIcons> start_icons)
      : QQuickImageProvider(QQuickImageProvider::Image), start_icons_(std::move(start_icons)) {}

  QImage requestImage(const QString& id, QSize* size, const QSize& requested_size) override {
    const qsizetype query_at = id.indexOf(u'?');
    const QString path = query_at < 0 ? id : id.left(query_at);
    std::optional<QColor> colour;
    if (query_at >= 0) {
      // For "icons/close.svg?color=%23ff0000" the value after the six characters "color=" decodes
      // to "#ff0000". Other keys and invalid colours are skipped, and the last valid colour wins.
      for (const QString& pair : id.mid(query_at + 1).split(u'&', Qt::SkipEmptyParts)) {
        if (!pair.startsWith(QStringLiteral("color="))) continue;
        QColor c(QUrl::fromPercentEncoding(pair.mid(6).toUtf8()));
        if (c.isValid()) colour = c;
      }
    }
    const std::string asset = path.toStdString();
    std::optional<QByteArray> bytes = program_icon(asset);
    const bool own_icon = bytes.has_value();
    if (!own_icon) bytes = assets_.load(asset);
    if (!bytes) return {};
    if (!path.endsWith(QStringLiteral(".svg"))) {
      QImage image = QImage::fromData(*bytes);
      if (size) *size = image.size();
      // Scaling needs both sides above 0 and keeps the proportions: 100 x 50 asked at 40 x 40
      // becomes 40 x 20. The reported size stays the one before scaling.
      if (!image.isNull() && requested_size.isValid() && !requested_size.isEmpty()) {
        image = image.scaled(requested_size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      }
      return image;
    }
    // A program icon this start's list drew ahead is handed out as it is; the list learns each.
    if (start_icons_ && own_icon) {
      const StartIcon icon{asset, requested_size,
                           colour ? std::optional<QRgb>(colour->rgba()) : std::nullopt};
      start_icons_->note_asked(icon);
      if (std::optional<DrawnIcon> drawn = start_icons_->take(icon)) {
        // draw_svg_asset is bypassed here, so the natural size has to be reported by hand.
        if (size) *size = drawn->natural;
        return drawn->image;
      }
    }
    return draw_svg_asset(*bytes, colour, requested_size, size);
  }

 private:
  AppAssets assets_;
  std::shared_ptr<StartIcons> start_icons_;
};

}  // namespace

std::optional<QByteArray> program_icon(std::string_view path) {
  for (const embedded::File& icon : embedded::icons()) {
    if (icon.path == path) {
      // No copy is made: the array points at the embedded bytes, and a change to it, such as the
      // colour replacement, detaches it first.
      return QByteArray::fromRawData(icon.bytes.data(), static_cast<qsizetype>(icon.bytes.size()));
    }
  }
  return std::nullopt;
}

QImage draw_svg_asset(QByteArray svg, const std::optional<QColor>& colour, QSize requested_size, QSize* size) {
  // The colour name leaves out alpha, which is applied as painter opacity below and so covers the
  // whole drawing, not just the "currentColor" parts.
  if (colour) svg.replace("currentColor", colour->name(QColor::HexRgb).toUtf8());
  QSvgRenderer renderer(svg);
  if (!renderer.isValid()) return {};
  const QSize natural = renderer.defaultSize().isEmpty() ? default_icon_size : renderer.defaultSize();
  if (size) *size = natural;
  QSize target = natural;
  if (requested_size.width() > 0 && requested_size.height() > 0) {
    target = requested_size;
  } else if (requested_size.width() > 0) {
    // Multiplies before dividing to keep integer precision: a natural 24 x 12 asked at width 40
    // gives height 40 * 12 / 24 = 20.
    target = QSize(requested_size.width(), requested_size.width() * natural.height() / natural.width());
  } else if (requested_size.height() > 0) {
    target = QSize(requested_size.height() * natural.width() / natural.height(), requested_size.height());
  }
  QImage image(target, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  if (colour) painter.setOpacity(colour->alphaF());
  renderer.render(&painter);
  return image;
}

AppAssets::AppAssets() : AppAssets(QStringLiteral(":/qt-project.org")) {}

// list() cuts the root's length plus one slash off each path it finds, so a trailing slash left
// here would cost each path its first letter.
AppAssets::AppAssets(QString kit_root) : kit_root_(std::move(kit_root)) {
  while (kit_root_.endsWith(u'/')) kit_root_.chop(1);
}

std::optional<QByteArray> AppAssets::load(std::string_view path) const {
  if (std::optional<QByteArray> icon = program_icon(path)) return icon;
  if (path.empty()) return std::nullopt;
  QFile file(kit_root_ + u'/' + to_qstring(path));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

std::vector<std::string> AppAssets::list(std::string_view prefix) const {
  std::vector<std::string> paths;
  // Walk only the kit folder that holds the prefix's last complete folder name.
  const std::string_view folder = prefix.substr(0, prefix.rfind('/') == std::string_view::npos ? 0 : prefix.rfind('/'));
  // Prefix "icons/cl" starts the walk in "icons", while "ic" has no complete folder and starts at
  // the root.
  const QString start = folder.empty() ? kit_root_ : kit_root_ + u'/' + to_qstring(folder);
  if (QDir(start).exists()) {
    QDirIterator it(start, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      std::string relative = it.next().mid(kit_root_.size() + 1).toStdString();
      if (relative.starts_with(prefix)) paths.push_back(std::move(relative));
    }
  }
  for (const embedded::File& icon : embedded::icons()) {
    if (icon.path.starts_with(prefix)) paths.emplace_back(icon.path);
  }
  // std::unique drops only neighbouring duplicates, so sorting comes first; a path held by both
  // sources would otherwise appear twice.
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

void install_app_assets(QQmlEngine& engine, std::shared_ptr<StartIcons> start_icons) {
  // The engine takes ownership of the provider.
  engine.addImageProvider(QString::fromUtf8(app_assets_provider_id), new AppAssetsImageProvider(std::move(start_icons)));
}

}  // namespace tovren

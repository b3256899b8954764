/*
 * Prepares an avatar at several sizes and draws it as a square with rounded corners for a given
 * size and scale. framed() picks a level, blends it onto the background if one is given, then
 * scales and clips it. Finished squares and blended levels sit in two caches under one mutex. The
 * levels are filled in once during preparation and only read afterwards.
 */
#include "ui/media_cache/avatar_image.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tovren::ui::avatar {

namespace {
// Only shrinks: a picture that already fits is returned as it is.
QImage fit_into(const QImage& image, int box_w, int box_h) {
  if (image.width() <= box_w && image.height() <= box_h) return image;
  // Qt offers no Lanczos3; its smooth (bilinear with area averaging on downscale) filter stands in.
  return image.scaled(box_w, box_h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
}  // namespace

AvatarHandle prepare_avatar_image(const QImage& decoded) {
  auto result = std::shared_ptr<AvatarImage>(new AvatarImage());
  // A null picture becomes one transparent pixel, so there is always a level and the aspect ratio
  // never divides by 0.
  QImage source = decoded.isNull() ? QImage(1, 1, QImage::Format_ARGB32) : decoded;
  if (decoded.isNull()) source.fill(Qt::transparent);
  QImage prepared = fit_into(source.convertToFormat(QImage::Format_ARGB32), std::min(source.width(), 192),
                             std::min(source.height(), 192));
  auto max_side = static_cast<std::uint32_t>(std::max(prepared.width(), prepared.height()));
  for (std::uint32_t size : AvatarImage::ladder) {
    std::uint32_t side = std::min(max_side, size);
    // Once the steps pass the picture's longer side, the min gives the same side again. A picture
    // of 50 pixels gets one level of 50 for the first step at or above that, and the next step
    // ends the loop.
    if (!result->levels_.empty() && result->levels_.back().side == side) break;
    auto box = static_cast<int>(side);
    QImage level = fit_into(prepared, box, box).convertToFormat(QImage::Format_ARGB32);
    result->levels_.push_back({side, level});
  }
  result->aspect_ratio_ = static_cast<float>(prepared.width()) / static_cast<float>(prepared.height());
  return result;
}

const AvatarLevel& AvatarImage::level_for(float size, float scale) const {
  // A level's side is its longer one, but the shorter one has to fill the square. At size 40,
  // scale 2 and aspect ratio 2 the level needs 40 * 2 * 2 = 160 pixels. If no level is that large,
  // the last one is used, so levels_ must not be empty.
  float needed = size * scale * std::max(aspect_ratio_, 1.0f / aspect_ratio_);
  for (const auto& level : levels_)
    if (static_cast<float>(level.side) >= needed) return level;
  return levels_.back();
}

QImage AvatarImage::flattened(const AvatarLevel& level, std::uint32_t background) const {
  // Held during the whole blend. framed() must therefore let go of this mutex before it calls
  // here, or it would block itself.
  std::lock_guard lock(texture_mutex_);
  const std::string key = std::to_string(level.image.width()) + 'x' + std::to_string(level.image.height()) + '/' +
                          std::to_string(background);
  if (const QImage* found = texture_cache_.find(key)) return *found;
  // The level itself must stay unblended, because framed() draws it directly when there is no
  // background.
  QImage copy = level.image.copy();
  // The background is read as 0xRRGGBB: 0x336699 gives 0x33, 0x66 and 0x99.
  auto br = static_cast<std::uint8_t>((background >> 16) & 0xFF);
  auto bg = static_cast<std::uint8_t>((background >> 8) & 0xFF);
  auto bb = static_cast<std::uint8_t>(background & 0xFF);
  for (int y = 0; y < copy.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(copy.scanLine(y));
    for (int x = 0; x < copy.width(); ++x) {
      QRgb p = line[x];
      auto a = static_cast<std::uint8_t>(qAlpha(p));
      line[x] = qRgba(flatten_channel(static_cast<std::uint8_t>(qRed(p)), a, br),
                      flatten_channel(static_cast<std::uint8_t>(qGreen(p)), a, bg),
                      flatten_channel(static_cast<std::uint8_t>(qBlue(p)), a, bb), 255);
    }
  }
  texture_cache_.put(key, copy, static_cast<std::size_t>(copy.sizeInBytes()));
  return copy;
}

QImage AvatarImage::framed(float size, float scale, bool circular, std::optional<std::uint32_t> background) const {
  // Keeps level_for() from reading an empty list and the sizes below from being 0 or negative.
  if (levels_.empty() || size <= 0 || scale <= 0) return {};
  const std::string key = std::to_string(size) + '/' + std::to_string(scale) + (circular ? "/c/" : "/r/") +
                          (background ? std::to_string(*background) : std::string("-"));
  {
    // The lock covers only the lookup and is free while drawing. Two threads may thus both draw
    // the same square, with the same result.
    std::lock_guard lock(texture_mutex_);
    if (const QImage* found = framed_cache_.find(key)) return *found;
  }
  const AvatarLevel& level = level_for(size, scale);
  const QImage picture = background ? flattened(level, *background) : level.image;
  // Rounded up so that no part is cut off: size 33 at scale 1.25 is 41.25 and takes 42 pixels.
  const int side = std::max(1, static_cast<int>(std::ceil(size * scale)));
  QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, and the corners outside the clip are never painted.
  out.fill(Qt::transparent);
  {
    // The block ends the painter before the image is changed, cached and returned.
    QPainter painter(&out);
    // From here on coordinates are in logical units, from 0 to size.
    painter.scale(scale, scale);
    QPainterPath clip;
    const qreal radius = std::min<qreal>(avatar_corner_radius(size, circular), size / 2.0);
    clip.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipPath(clip);
    // Cover the square: the longer side is cropped, centred.
    const qreal w = picture.width(), h = picture.height();
    // With size 40 and a 192 x 96 picture the factors are 0.208 and 0.417. The larger one draws it
    // 80 x 40 starting at x = -20, so 20 units are cut on each side.
    const qreal cover = std::max(size / w, size / h);
    painter.drawImage(QRectF((size - w * cover) / 2.0, (size - h * cover) / 2.0, w * cover, h * cover), picture);
  }
  out.setDevicePixelRatio(scale);
  std::lock_guard lock(texture_mutex_);
  framed_cache_.put(key, out, static_cast<std::size_t>(out.sizeInBytes()));
  return out;
}

std::size_t AvatarImage::framed_bytes() const {
  std::lock_guard lock(texture_mutex_);
  return framed_cache_.bytes();
}

std::size_t AvatarImage::flattened_bytes() const {
  std::lock_guard lock(texture_mutex_);
  return texture_cache_.bytes();
}

// Counts entries of the blended levels only, not the finished squares.
std::size_t AvatarImage::texture_cache_size() const {
  std::lock_guard lock(texture_mutex_);
  return texture_cache_.size();
}

}  // namespace tovren::ui::avatar

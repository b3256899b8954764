// A decoded avatar picture prepared once into a ladder of square size levels, with a cache of
// copies flattened onto an opaque background. Shared and immutable apart from that cache.
#pragma once

#include <QImage>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/bounded_cache.h"

namespace tovren::ui::avatar {

struct AvatarLevel {
  std::uint32_t side = 0;  // the box the level was fitted into (its longer side)
  QImage image;            // ARGB32 (straight alpha, BGRA bytes in memory)
};

class AvatarImage {
 public:
  // The fixed ladder of level sizes.
  static constexpr std::uint32_t ladder[] = {16, 20, 22, 24, 32, 36, 40, 48, 64, 80, 96, 128, 192};

  const std::vector<AvatarLevel>& levels() const { return levels_; }
  float aspect_ratio() const { return aspect_ratio_; }

  // The level a view of `size` logical pixels at `scale` draws: the first whose side covers the
  // needed pixels, else the largest.
  const AvatarLevel& level_for(float size, float scale) const;

  // The level's pixels flattened onto the opaque colour 0xRRGGBB, made once per (dimensions, colour).
  // The copies kept stay within `max_flattened_bytes`, the least recently drawn going first.
  QImage flattened(const AvatarLevel& level, std::uint32_t background) const;
  // Each level on the few colours the window draws avatars on (192 pixels square is 144 KiB).
  static constexpr std::size_t max_flattened_bytes = std::size_t{1} << 20;
  std::size_t texture_cache_size() const;
  std::size_t flattened_bytes() const;

  // The picture as a view of `size` logical pixels at `scale` shows it: the level that covers it,
  // flattened onto `background` when given, scaled to cover the square and clipped to its shape.
  // Made once per (size, scale, shape, background), so a list that hands the picture from row to
  // row repaints with a copy instead of scaling and clipping again. The copies kept stay within
  // `max_framed_bytes`, the least recently drawn going first (a view holds the copy it draws).
  QImage framed(float size, float scale, bool circular, std::optional<std::uint32_t> background) const;
  // A few dozen row-sized copies, or several of the largest (192 pixels at scale 2).
  static constexpr std::size_t max_framed_bytes = std::size_t{1} << 20;
  std::size_t framed_bytes() const;

 private:
  friend std::shared_ptr<const AvatarImage> prepare_avatar_image(const QImage& decoded);
  std::vector<AvatarLevel> levels_;
  float aspect_ratio_ = 1.0f;
  mutable std::mutex texture_mutex_;
  mutable BoundedCache<QImage> texture_cache_{max_flattened_bytes};
  mutable BoundedCache<QImage> framed_cache_{max_framed_bytes};
};

using AvatarHandle = std::shared_ptr<const AvatarImage>;

// Fits the picture into 192 by 192 (never enlarging) and builds the ladder's distinct levels.
AvatarHandle prepare_avatar_image(const QImage& decoded);

// One channel of a pixel with alpha `a` flattened onto background channel `b`.
constexpr std::uint8_t flatten_channel(std::uint8_t c, std::uint8_t a, std::uint8_t b) {
  return static_cast<std::uint8_t>((c * a + (255 - a) * b + 127) / 255);
}

// Corner radius of an avatar box.
constexpr float avatar_corner_radius(float size, bool circular) { return circular ? 9999.0f : 0.2f * size; }

}  // namespace tovren::ui::avatar

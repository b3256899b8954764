/*
 * Converts one RGBA camera frame into a BGRA image, treating a missing pixel buffer as empty.
 */
#include "ui/media/camera_preview.h"

#include <span>
#include <utility>

namespace tovren::ui::media {

std::optional<DrawableImage> camera_frame_to_image(video::RgbaFrame frame) {
  // This local keeps the buffer alive until the conversion returns.
  const auto pixels = std::move(frame.pixels);
  return bgra_image_from_rgba(frame.width, frame.height,
                              pixels ? std::span<const std::uint8_t>(*pixels) : std::span<const std::uint8_t>());
}

}  // namespace tovren::ui::media

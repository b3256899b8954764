// A captured desktop picture as the screen sources hand it over (4 bytes per pixel B, G, R and an
// unused byte, rows `stride` bytes apart) and its conversion to packed RGBA within the share's size
// limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "settings/settings_file.h"
#include "video/rgba_frame.h"

namespace tovren::video {

// Borrowed bytes: valid only until the source's next capture.
struct DesktopFrameView {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;  // bytes readable at data
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t stride = 0;  // bytes from one row to the next
};

// The size a frame is fitted to: inside 1920×1080 (FullHd) or 1280×720 (Hd), keeping its aspect
// ratio and never enlarging it; Native keeps every size.
struct FrameSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const FrameSize&) const = default;
};
FrameSize limited_frame_size(ShareResolution resolution, std::uint32_t width, std::uint32_t height);

// Packed RGBA with alpha 255 of the frame fitted within `limit` (box-filtered when it shrinks), or
// nothing for an empty frame or one whose geometry does not fit its bytes.
std::optional<RgbaFrame> capture_frame_to_rgba(const DesktopFrameView& frame, ShareResolution limit = ShareResolution::Native);

}  // namespace tovren::video

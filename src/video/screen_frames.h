// A captured desktop picture as the screen sources hand it over (4 bytes per pixel B, G, R and an
// unused byte, rows `stride` bytes apart) and its conversion to packed RGBA within the share's size
// limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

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

// The pixel blocks of a capture's frames, each taken again once the last holder of its frame has
// let it go: a fresh block of a screen's size for every frame would be zeroed and page-faulted in
// again, which cost the capture thread as much as its conversion. Holders may sit on any thread.
class FrameBufferPool : public std::enable_shared_from_this<FrameBufferPool> {
 public:
  // A block of `size` bytes, its contents undefined; it comes back here when its last holder goes
  // (it is freed instead once the pool is gone).
  std::shared_ptr<std::vector<std::uint8_t>> take(std::size_t size);

 private:
  using Block = std::unique_ptr<std::vector<std::uint8_t>>;
  // Kept while fewer than kKept wait and it has the size of the newest block taken.
  void give_back(Block block);
  static constexpr std::size_t kKept = 2;
  std::mutex mutex_;
  std::size_t size_ = 0;
  std::vector<Block> free_;
};

// Packed RGBA with alpha 255 of the frame fitted within `limit` (box-filtered when it shrinks), or
// nothing for an empty frame or one whose geometry does not fit its bytes. With a pool, the
// pixels' block comes from it.
std::optional<RgbaFrame> capture_frame_to_rgba(const DesktopFrameView& frame, ShareResolution limit = ShareResolution::Native,
                                               FrameBufferPool* pool = nullptr);

}  // namespace tovren::video

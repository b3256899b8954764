// Turning the camera's raw buffers into RgbaFrames: the frame callback that the camera layer calls
// on its capture thread, with the latest-frame slot, the health record and the frame broadcast it
// feeds, and the once-a-second diagnostics line for buffers that could not be decoded.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "video/camera_layer.h"
#include "video/capture_health.h"
#include "video/frame_broadcast.h"
#include "video/rgba_frame.h"

namespace tovren::video {

struct DecodedPicture {
  std::vector<std::uint8_t> pixels;  // packed R, G, B, A
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The buffer as RGBA. MJPEG gives the JPEG's own size (a JPEG larger than the mode keeps its rows
// whole); every other format the buffer's.
Result<DecodedPicture> convert_camera_buffer(const CameraBuffer& buffer);

// What the camera's frame callback owns.
struct CameraCallbackState {
  std::chrono::steady_clock::time_point last_report_at = std::chrono::steady_clock::now();
  std::shared_ptr<std::atomic<bool>> enabled;
  std::shared_ptr<CaptureHealth> health;
  std::shared_ptr<LatestFrameSlot> latest_frame;
  FrameSender sender;
  std::uint32_t failures = 0;
  // Where the diagnostics line goes; standard error when empty.
  std::function<void(const std::string&)> write_diagnostics;
};

// One buffer: decoded, recorded in the health, kept as the latest frame and broadcast; a buffer that
// cannot be decoded, or is short of its mode, is counted, and at most once a second the count is
// written as "Tovren camera diagnostics: failed to decode N frame(s) in the last second (source
// format: NAME)". Nothing happens while the enabled flag is off.
void decode_camera_frame(CameraCallbackState& state, const CameraBuffer& buffer,
                         std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace tovren::video

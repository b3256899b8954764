// The call's video frames on both sides of the LiveKit tracks: the "next frame" subscription that
// a camera or a screen share hands to its publication, the conversion of each outgoing RGBA frame
// to I420 for the track's native source, and the conversion of each decoded remote I420 frame to
// the B, G, R, A pixels the call stage draws.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "video/rgba_frame.h"

namespace lk {
class VideoSource;
struct I420Frame;
}  // namespace lk

namespace tovren {

// One subscription to a local picture source (the camera's or the screen capture's broadcast).
// A publication waits on it for its first frame, then its frame task reads every further frame.
class VideoFrameSource {
 public:
  struct Next {
    enum class Kind : std::uint8_t { Frame, Ended, TimedOut } kind = Kind::TimedOut;
    video::RgbaFrame frame;
  };
  virtual ~VideoFrameSource() = default;
  // The next frame, waiting until `deadline`; Ended once the source has stopped for good.
  virtual Next next_frame(std::chrono::steady_clock::time_point deadline) = 0;
};

// The latest decoded frame of one remote camera or screen share: rows packed, 4 bytes per pixel in
// memory order B, G, R, A (QImage's ARGB32 on this platform), alpha 255. The bytes are shared by
// every holder and never change.
struct RemoteVideoFrame {
  std::string track_sid;
  std::shared_ptr<const std::vector<std::uint8_t>> pixels;
  std::uint64_t receiver_number = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Converts the frame (its first width × height × 4 bytes) to I420 and hands it to the source,
// stamped with the wall-clock time. False when the frame holds fewer bytes than its size says or
// the source refuses it.
bool push_rgba_frame(lk::VideoSource& source, const video::RgbaFrame& frame);

// The decoded frame's pixels, B, G, R, A, in a fresh block of width × height × 4 bytes.
std::shared_ptr<const std::vector<std::uint8_t>> bgra_from_i420(const lk::I420Frame& frame);

}  // namespace tovren

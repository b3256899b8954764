// Where a camera or a screen share puts its frames: the latest-frame slot that the preview reads,
// and the frame broadcast, a bounded channel of RgbaFrames (room for 4) in which every receiver sees
// every frame. Sending never waits; a receiver that falls more than 4 frames behind is told it
// lagged and loses the oldest ones. The channel closes when the last sender is gone. Frames share
// their pixels, so nothing here copies a picture.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "video/rgba_frame.h"

namespace tovren::video {

inline constexpr std::size_t kFrameBroadcastRoom = 4;

// The newest frame of a capture, read by the preview.
struct LatestFrameSlot {
  std::mutex mutex;
  std::optional<RgbaFrame> frame;
};

struct FrameBroadcastCore;

struct FrameReceive {
  enum class Kind : std::uint8_t { Frame, Closed, Lagged, TimedOut } kind = Kind::TimedOut;
  RgbaFrame frame;
};

class FrameReceiver {
 public:
  FrameReceiver() = default;
  explicit FrameReceiver(std::shared_ptr<FrameBroadcastCore> core);
  FrameReceiver(FrameReceiver&& other) noexcept;
  FrameReceiver& operator=(FrameReceiver&& other) noexcept;
  FrameReceiver(const FrameReceiver&) = delete;
  FrameReceiver& operator=(const FrameReceiver&) = delete;
  ~FrameReceiver();

  // Waits until a frame arrives, the channel closes or `deadline` passes. After Lagged the
  // receiver is positioned at the oldest frame still held.
  FrameReceive receive_until(std::chrono::steady_clock::time_point deadline);
  // Drops what is still queued for this receiver: it goes on with the frames sent from now on.
  void skip_to_newest();

 private:
  void release();
  std::shared_ptr<FrameBroadcastCore> core_;
  std::uint64_t next_ = 0;
};

class FrameSender {
 public:
  FrameSender();  // a new channel
  FrameSender(const FrameSender& other);
  FrameSender& operator=(const FrameSender& other);
  FrameSender(FrameSender&& other) noexcept;
  FrameSender& operator=(FrameSender&& other) noexcept;
  ~FrameSender();

  // False when nobody listens (the frame is dropped).
  bool send(RgbaFrame frame) const;
  // A receiver that sees the frames sent from now on.
  FrameReceiver subscribe() const;

 private:
  void release();
  std::shared_ptr<FrameBroadcastCore> core_;
};

}  // namespace tovren::video

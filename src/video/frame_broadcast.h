// Where a camera or a screen share puts its frames: the latest-frame slot that the preview reads,
// and the frame broadcast, a bounded channel of RgbaFrames (room for 4) in which every receiver sees
// every frame. Sending never waits; a receiver that falls more than 4 frames behind is told it
// lagged and loses the oldest ones. The channel closes when the last sender is gone. Frames share
// their pixels, so nothing here copies a picture.
//
// A screen share also has a stopped signal on the channel's lock, so that a waiting consumer wakes
// on either: a watch of one boolean with a version, sent through StoppedSender. It is gone when its
// last sender is.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "video/capture_health.h"
#include "video/rgba_frame.h"

namespace tovren::video {

inline constexpr std::size_t kFrameBroadcastRoom = 4;

// The newest frame of a capture, read by the preview.
struct LatestFrameSlot {
  std::mutex mutex;
  std::optional<RgbaFrame> frame;
};

// The preview's picture: the slot's frame, or nothing before the first frame and while the capture
// (named `label` in its stall text) is stalled or failed.
std::optional<RgbaFrame> preview_frame(LatestFrameSlot& slot, const CaptureHealth& health, std::string_view label);

struct FrameBroadcastCore;

struct FrameReceive {
  enum class Kind : std::uint8_t { Frame, Closed, Lagged, Stopped, TimedOut } kind = Kind::TimedOut;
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
  // The same, and first of all Stopped once the stopped signal has changed past `seen_stopped` or
  // lost its senders.
  FrameReceive receive_until(std::uint64_t seen_stopped, std::chrono::steady_clock::time_point deadline);
  // Drops what is still queued for this receiver: it goes on with the frames sent from now on.
  void skip_to_newest();

  // The stopped signal's version when this receiver subscribed.
  std::uint64_t stopped_version() const { return seen_stopped_; }
  // Whether the stopped signal holds true now.
  bool stopped_value() const;

 private:
  FrameReceive receive(const std::uint64_t* seen_stopped, std::chrono::steady_clock::time_point deadline);
  void release();
  std::shared_ptr<FrameBroadcastCore> core_;
  std::uint64_t next_ = 0;
  std::uint64_t seen_stopped_ = 0;
};

// One receiver for a consumer whose copies take frames in turn: each frame goes to one of them.
struct SharedFrameReceiver {
  std::timed_mutex turn;
  FrameReceiver receiver;
};

class StoppedSender;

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
  // A receiver that sees the frames sent from now on and counts stopped-signal changes from now on.
  FrameReceiver subscribe() const;
  // A sender of the same channel's stopped signal.
  StoppedSender stopped_sender() const;

 private:
  void release();
  std::shared_ptr<FrameBroadcastCore> core_;
};

class StoppedSender {
 public:
  StoppedSender(const StoppedSender& other);
  StoppedSender& operator=(const StoppedSender& other);
  StoppedSender(StoppedSender&& other) noexcept;
  StoppedSender& operator=(StoppedSender&& other) noexcept;
  ~StoppedSender();

  // Sets the value and wakes every waiting receiver.
  void send(bool stopped) const;

 private:
  friend class FrameSender;
  explicit StoppedSender(std::shared_ptr<FrameBroadcastCore> core);
  void release();
  std::shared_ptr<FrameBroadcastCore> core_;
};

}  // namespace tovren::video

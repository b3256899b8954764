// The two channels of a screen share, on one lock so that a waiting consumer wakes on either:
// the frame broadcast (room for 4 frames; every receiver sees every frame sent after it subscribed,
// and one that falls further behind is told it lagged and loses the oldest) and the stopped signal
// (a watch of one boolean with a version). Each closes when its last sender is gone.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "video/rgba_frame.h"

namespace tovren::video {

inline constexpr std::size_t kScreenFrameRoom = 4;

struct ScreenShareChannelCore;

class ScreenFrameSender;
class StoppedSender;

// A receiver of the frame broadcast together with a private view of the stopped signal.
class ScreenFrameReceiver {
 public:
  enum class Kind : std::uint8_t { Frame, Lagged, Closed, Stopped, TimedOut };
  struct Received {
    Kind kind = Kind::TimedOut;
    RgbaFrame frame;
  };

  ScreenFrameReceiver(const ScreenFrameReceiver&) = delete;
  ScreenFrameReceiver& operator=(const ScreenFrameReceiver&) = delete;
  ScreenFrameReceiver(ScreenFrameReceiver&&) noexcept = default;
  ~ScreenFrameReceiver();

  // The stopped signal's version this receiver counts changes from.
  std::uint64_t stopped_version() const { return seen_stopped_; }
  // Whether the stopped signal holds true now.
  bool stopped_value() const;
  // Waits for the first of: the stopped signal changing past `seen_stopped` or losing its senders
  // (Stopped), a frame (Frame), frames lost to lag (Lagged, then positioned at the oldest held
  // frame), the broadcast closing with nothing left (Closed), or `deadline` (TimedOut).
  Received receive_until(std::uint64_t seen_stopped, std::chrono::steady_clock::time_point deadline);

 private:
  friend class ScreenFrameSender;
  ScreenFrameReceiver(std::shared_ptr<ScreenShareChannelCore> core, std::uint64_t next, std::uint64_t seen_stopped);
  std::shared_ptr<ScreenShareChannelCore> core_;
  std::uint64_t next_ = 0;
  std::uint64_t seen_stopped_ = 0;
};

class ScreenFrameSender {
 public:
  ScreenFrameSender();  // a new pair of channels with this one frame sender and no stopped sender
  ScreenFrameSender(const ScreenFrameSender& other);
  ScreenFrameSender& operator=(const ScreenFrameSender& other);
  ScreenFrameSender(ScreenFrameSender&& other) noexcept;
  ScreenFrameSender& operator=(ScreenFrameSender&& other) noexcept;
  ~ScreenFrameSender();

  // False when nobody listens (the frame is dropped).
  bool send(RgbaFrame frame) const;
  // A receiver of the frames sent from now on, counting stopped-signal changes from now on.
  ScreenFrameReceiver subscribe() const;
  // A sender of the stopped signal of the same share.
  StoppedSender stopped_sender() const;

 private:
  void release();
  std::shared_ptr<ScreenShareChannelCore> core_;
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
  friend class ScreenFrameSender;
  explicit StoppedSender(std::shared_ptr<ScreenShareChannelCore> core);
  void release();
  std::shared_ptr<ScreenShareChannelCore> core_;
};

}  // namespace tovren::video

// The capture broadcast: a bounded channel of CaptureBlocks (room for 32) in which every receiver
// sees every block. Sending never waits; a receiver that falls more than 32 blocks behind is told it
// lagged. The channel closes when the last sender is gone. A tap sees every block too, handed to it
// on the sending thread as it is sent: a consumer that does little with each block takes it so
// without a thread of its own to wake for every one.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "audio/frames.h"

namespace tovren::audio {

inline constexpr std::size_t kCaptureChannelRoom = 32;

struct CaptureChannelCore;

enum class CaptureReceiveKind : std::uint8_t { Block, Closed, Lagged, TimedOut };

struct CaptureReceive {
  CaptureReceiveKind kind = CaptureReceiveKind::TimedOut;
  CaptureBlock block;
};

class CaptureReceiver {
 public:
  CaptureReceiver() = default;
  explicit CaptureReceiver(std::shared_ptr<CaptureChannelCore> core);
  CaptureReceiver(CaptureReceiver&& other) noexcept;
  CaptureReceiver& operator=(CaptureReceiver&& other) noexcept;
  CaptureReceiver(const CaptureReceiver&) = delete;
  CaptureReceiver& operator=(const CaptureReceiver&) = delete;
  ~CaptureReceiver();

  // Waits until a block arrives, the channel closes or `deadline` passes. After Lagged the receiver
  // is positioned at the oldest block still held.
  CaptureReceive receive_until(std::chrono::steady_clock::time_point deadline);

 private:
  void release();
  std::shared_ptr<CaptureChannelCore> core_;
  std::uint64_t next_ = 0;
};

// Releasing it removes the tap, waiting for a call that runs then: afterwards it is not called again.
class CaptureTap {
 public:
  CaptureTap() = default;
  CaptureTap(std::shared_ptr<CaptureChannelCore> core, std::uint64_t id) : core_(std::move(core)), id_(id) {}
  CaptureTap(CaptureTap&& other) noexcept : core_(std::move(other.core_)), id_(other.id_) {}
  CaptureTap& operator=(CaptureTap&& other) noexcept;
  CaptureTap(const CaptureTap&) = delete;
  CaptureTap& operator=(const CaptureTap&) = delete;
  ~CaptureTap() { release(); }
  void release();

 private:
  std::shared_ptr<CaptureChannelCore> core_;
  std::uint64_t id_ = 0;
};

class CaptureSender {
 public:
  CaptureSender();  // a new channel
  CaptureSender(const CaptureSender& other);
  CaptureSender& operator=(const CaptureSender& other);
  CaptureSender(CaptureSender&& other) noexcept;
  CaptureSender& operator=(CaptureSender&& other) noexcept;
  ~CaptureSender();

  // False when nobody listens (the block is discarded). The taps run before it returns.
  bool send(CaptureBlock block) const;
  // A receiver that sees the blocks sent from now on.
  CaptureReceiver subscribe() const;
  // `consumer` gets each block sent from now on, on the sending thread, until the tap is released.
  CaptureTap tap(std::function<void(std::span<const float>)> consumer) const;

 private:
  void release();
  std::shared_ptr<CaptureChannelCore> core_;
};

}  // namespace tovren::audio

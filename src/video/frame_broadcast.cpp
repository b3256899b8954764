/*
 * Passes frames from any number of senders to any number of receivers through one shared ring of
 * limited length. Each frame gets a sequence number and each receiver keeps the number it wants
 * next, so receivers read at their own pace and a slow one loses old frames instead of holding up
 * the sender. The core's mutex guards the ring and both counts.
 */
#include "video/frame_broadcast.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace tovren::video {

struct FrameBroadcastCore {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<RgbaFrame> ring;  // the newest frames, oldest first
  std::uint64_t next_seq = 0;  // sequence number of the next frame sent
  std::size_t senders = 0;
  std::size_t receivers = 0;

  // With next_seq 10 and 4 frames in the ring, the oldest is 6; a receiver wanting 7 reads
  // ring[1].
  std::uint64_t oldest_seq() const { return next_seq - ring.size(); }
};

FrameReceiver::FrameReceiver(std::shared_ptr<FrameBroadcastCore> core) : core_(std::move(core)) {
  std::lock_guard lock(core_->mutex);
  ++core_->receivers;
  // A new receiver starts after the frames already sent.
  next_ = core_->next_seq;
}

FrameReceiver::FrameReceiver(FrameReceiver&& other) noexcept : core_(std::move(other.core_)), next_(other.next_) {}

FrameReceiver& FrameReceiver::operator=(FrameReceiver&& other) noexcept {
  if (this != &other) {
    release();
    core_ = std::move(other.core_);
    next_ = other.next_;
  }
  return *this;
}

FrameReceiver::~FrameReceiver() { release(); }

void FrameReceiver::release() {
  if (!core_) return;
  std::lock_guard lock(core_->mutex);
  --core_->receivers;
  core_.reset();
}

FrameReceive FrameReceiver::receive_until(std::chrono::steady_clock::time_point deadline) {
  if (!core_) return {FrameReceive::Kind::Closed, {}};
  std::unique_lock lock(core_->mutex);
  for (;;) {
    // The loss is reported once; the next call returns the oldest frame still kept.
    if (next_ < core_->oldest_seq()) {
      next_ = core_->oldest_seq();
      return {FrameReceive::Kind::Lagged, {}};
    }
    if (next_ < core_->next_seq) {
      RgbaFrame frame = core_->ring[next_ - core_->oldest_seq()];
      ++next_;
      return {FrameReceive::Kind::Frame, std::move(frame)};
    }
    // Checked after the ring, so frames still waiting are delivered before Closed.
    if (core_->senders == 0) return {FrameReceive::Kind::Closed, {}};
    // A frame or the last sender's departure may coincide with the deadline, so both are checked
    // again before reporting a timeout.
    if (core_->changed.wait_until(lock, deadline) == std::cv_status::timeout && next_ >= core_->next_seq &&
        core_->senders > 0)
      return {FrameReceive::Kind::TimedOut, {}};
  }
}

void FrameReceiver::skip_to_newest() {
  if (!core_) return;
  std::lock_guard lock(core_->mutex);
  next_ = core_->next_seq;
}

FrameSender::FrameSender() : core_(std::make_shared<FrameBroadcastCore>()) { core_->senders = 1; }

FrameSender::FrameSender(const FrameSender& other) : core_(other.core_) {
  if (!core_) return;
  std::lock_guard lock(core_->mutex);
  ++core_->senders;
}

FrameSender& FrameSender::operator=(const FrameSender& other) {
  if (this != &other) {
    // The new core is counted before the old one is released. If both are the same, the count
    // never touches 0 and receivers do not see a false Closed.
    FrameSender copy(other);
    release();
    core_ = std::move(copy.core_);
  }
  return *this;
}

FrameSender::FrameSender(FrameSender&& other) noexcept : core_(std::move(other.core_)) {}

FrameSender& FrameSender::operator=(FrameSender&& other) noexcept {
  if (this != &other) {
    release();
    core_ = std::move(other.core_);
  }
  return *this;
}

FrameSender::~FrameSender() { release(); }

void FrameSender::release() {
  if (!core_) return;
  {
    std::lock_guard lock(core_->mutex);
    --core_->senders;
  }
  // Wakes waiting receivers, which would otherwise sleep until their deadline after the last
  // sender left.
  core_->changed.notify_all();
  core_.reset();
}

bool FrameSender::send(RgbaFrame frame) const {
  if (!core_) return false;
  {
    std::lock_guard lock(core_->mutex);
    // Without receivers a frame is neither stored nor numbered.
    if (core_->receivers == 0) return false;
    core_->ring.push_back(std::move(frame));
    ++core_->next_seq;
    if (core_->ring.size() > kFrameBroadcastRoom) core_->ring.pop_front();
  }
  core_->changed.notify_all();
  return true;
}

FrameReceiver FrameSender::subscribe() const { return FrameReceiver(core_); }

}  // namespace tovren::video

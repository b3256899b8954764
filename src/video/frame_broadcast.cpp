#include "video/frame_broadcast.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace tovren::video {

std::optional<RgbaFrame> preview_frame(LatestFrameSlot& slot, const CaptureHealth& health, std::string_view label) {
  if (capture_stall_message(health, label)) return std::nullopt;
  std::lock_guard lock(slot.mutex);
  return slot.frame;
}

struct FrameBroadcastCore {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<RgbaFrame> ring;  // the newest frames, oldest first
  std::uint64_t next_seq = 0;  // sequence number of the next frame sent
  std::size_t senders = 0;
  std::size_t receivers = 0;
  // The stopped signal.
  bool stopped = false;
  std::uint64_t stopped_version = 0;
  std::size_t stopped_senders = 0;

  std::uint64_t oldest_seq() const { return next_seq - ring.size(); }
};

FrameReceiver::FrameReceiver(std::shared_ptr<FrameBroadcastCore> core) : core_(std::move(core)) {
  std::lock_guard lock(core_->mutex);
  ++core_->receivers;
  next_ = core_->next_seq;
  seen_stopped_ = core_->stopped_version;
}

FrameReceiver::FrameReceiver(FrameReceiver&& other) noexcept
    : core_(std::move(other.core_)), next_(other.next_), seen_stopped_(other.seen_stopped_) {}

FrameReceiver& FrameReceiver::operator=(FrameReceiver&& other) noexcept {
  if (this != &other) {
    release();
    core_ = std::move(other.core_);
    next_ = other.next_;
    seen_stopped_ = other.seen_stopped_;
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

FrameReceive FrameReceiver::receive_until(std::chrono::steady_clock::time_point deadline) { return receive(nullptr, deadline); }

FrameReceive FrameReceiver::receive_until(std::uint64_t seen_stopped, std::chrono::steady_clock::time_point deadline) {
  return receive(&seen_stopped, deadline);
}

FrameReceive FrameReceiver::receive(const std::uint64_t* seen_stopped, std::chrono::steady_clock::time_point deadline) {
  if (!core_) return {FrameReceive::Kind::Closed, {}};
  std::unique_lock lock(core_->mutex);
  auto& core = *core_;
  for (bool timed_out = false;; ) {
    if (seen_stopped && (core.stopped_version != *seen_stopped || core.stopped_senders == 0))
      return {FrameReceive::Kind::Stopped, {}};
    if (next_ < core.oldest_seq()) {
      next_ = core.oldest_seq();
      return {FrameReceive::Kind::Lagged, {}};
    }
    if (next_ < core.next_seq) {
      RgbaFrame frame = core.ring[next_ - core.oldest_seq()];
      ++next_;
      return {FrameReceive::Kind::Frame, std::move(frame)};
    }
    if (core.senders == 0) return {FrameReceive::Kind::Closed, {}};
    if (timed_out) return {FrameReceive::Kind::TimedOut, {}};
    if (deadline == std::chrono::steady_clock::time_point::max()) core.changed.wait(lock);
    else timed_out = core.changed.wait_until(lock, deadline) == std::cv_status::timeout;
  }
}

void FrameReceiver::skip_to_newest() {
  if (!core_) return;
  std::lock_guard lock(core_->mutex);
  next_ = core_->next_seq;
}

bool FrameReceiver::stopped_value() const {
  if (!core_) return false;
  std::lock_guard lock(core_->mutex);
  return core_->stopped;
}

FrameSender::FrameSender() : core_(std::make_shared<FrameBroadcastCore>()) { core_->senders = 1; }

FrameSender::FrameSender(const FrameSender& other) : core_(other.core_) {
  if (!core_) return;
  std::lock_guard lock(core_->mutex);
  ++core_->senders;
}

FrameSender& FrameSender::operator=(const FrameSender& other) {
  if (this != &other) {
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
  core_->changed.notify_all();
  core_.reset();
}

bool FrameSender::send(RgbaFrame frame) const {
  if (!core_) return false;
  {
    std::lock_guard lock(core_->mutex);
    if (core_->receivers == 0) return false;
    core_->ring.push_back(std::move(frame));
    ++core_->next_seq;
    if (core_->ring.size() > kFrameBroadcastRoom) core_->ring.pop_front();
  }
  core_->changed.notify_all();
  return true;
}

FrameReceiver FrameSender::subscribe() const { return FrameReceiver(core_); }

StoppedSender FrameSender::stopped_sender() const { return StoppedSender(core_); }

StoppedSender::StoppedSender(std::shared_ptr<FrameBroadcastCore> core) : core_(std::move(core)) {
  if (!core_) return;
  std::lock_guard lock(core_->mutex);
  ++core_->stopped_senders;
}

StoppedSender::StoppedSender(const StoppedSender& other) : StoppedSender(other.core_) {}

StoppedSender& StoppedSender::operator=(const StoppedSender& other) {
  if (this != &other) {
    StoppedSender copy(other);
    *this = std::move(copy);
  }
  return *this;
}

StoppedSender::StoppedSender(StoppedSender&& other) noexcept : core_(std::move(other.core_)) {}

StoppedSender& StoppedSender::operator=(StoppedSender&& other) noexcept {
  if (this != &other) {
    release();
    core_ = std::move(other.core_);
  }
  return *this;
}

StoppedSender::~StoppedSender() { release(); }

void StoppedSender::release() {
  if (!core_) return;
  {
    std::lock_guard lock(core_->mutex);
    --core_->stopped_senders;
  }
  core_->changed.notify_all();
  core_.reset();
}

void StoppedSender::send(bool stopped) const {
  if (!core_) return;
  {
    std::lock_guard lock(core_->mutex);
    core_->stopped = stopped;
    ++core_->stopped_version;
  }
  core_->changed.notify_all();
}

}  // namespace tovren::video

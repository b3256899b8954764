/*
 * Passes frames and a stop signal from senders to receivers through one shared core. Senders
 * change the core under its mutex and then notify; a receiver keeps its own position in the
 * numbered frames and compares it with the core's counters when it wakes. The core lives as long
 * as some handle points to it, while separate counts of senders and receivers decide when a
 * channel is closed or a frame has no audience. A StoppedSender has to exist before receive_until
 * is called, since having none reads as stopped.
 */
#include "video/screen_share_channel.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace tovren::video {

struct ScreenShareChannelCore {
  std::mutex mutex;
  std::condition_variable changed;
  // Frame broadcast: `held` are the frames numbered first_held .. next_seq - 1.
  std::deque<RgbaFrame> held;
  std::uint64_t first_held = 0;
  std::uint64_t next_seq = 0;
  int frame_senders = 0;
  int receivers = 0;
  // Stopped signal.
  bool stopped = false;
  std::uint64_t stopped_version = 0;
  int stopped_senders = 0;
};

ScreenFrameReceiver::ScreenFrameReceiver(std::shared_ptr<ScreenShareChannelCore> core, std::uint64_t next,
                                         std::uint64_t seen_stopped)
    : core_(std::move(core)), next_(next), seen_stopped_(seen_stopped) {}

ScreenFrameReceiver::~ScreenFrameReceiver() {
  if (!core_) return;
  std::lock_guard lock(core_->mutex);
  --core_->receivers;
}

bool ScreenFrameReceiver::stopped_value() const {
  std::lock_guard lock(core_->mutex);
  return core_->stopped;
}

ScreenFrameReceiver::Received ScreenFrameReceiver::receive_until(std::uint64_t seen_stopped,
                                                                 std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(core_->mutex);
  auto& core = *core_;
  for (;;) {
    // Checked before the frames, so a stop wins over frames still held. The caller's seen_stopped
    // is not advanced here: passing the same old version again returns Stopped again.
    if (core.stopped_version != seen_stopped || core.stopped_senders == 0) return {Kind::Stopped, {}};
    // With room for 4, sending frames 0 to 5 leaves 2 to 5 held: a receiver still at 0 is moved to
    // 2 and told once, and then reads on from frame 2.
    if (next_ < core.first_held) {
      next_ = core.first_held;
      return {Kind::Lagged, {}};
    }
    if (next_ < core.next_seq) {
      // Copied, not moved, because other receivers may still have to read the same entry.
      RgbaFrame frame = core.held[std::size_t(next_ - core.first_held)];
      ++next_;
      return {Kind::Frame, std::move(frame)};
    }
    // Reached only once this receiver has read the held frames, so the last ones are still
    // delivered after the senders go.
    if (core.frame_senders == 0) return {Kind::Closed, {}};
    if (deadline == std::chrono::steady_clock::time_point::max()) {
      core.changed.wait(lock);
    } else if (core.changed.wait_until(lock, deadline) == std::cv_status::timeout) {
      // A change can arrive together with the timeout; the loop then goes round again and reports
      // that change instead.
      if (core.stopped_version == seen_stopped && core.stopped_senders > 0 && next_ >= core.next_seq && core.frame_senders > 0)
        return {Kind::TimedOut, {}};
    }
  }
}

ScreenFrameSender::ScreenFrameSender() : core_(std::make_shared<ScreenShareChannelCore>()) { core_->frame_senders = 1; }

ScreenFrameSender::ScreenFrameSender(const ScreenFrameSender& other) : core_(other.core_) {
  if (!core_) return;
  std::lock_guard lock(core_->mutex);
  ++core_->frame_senders;
}

ScreenFrameSender& ScreenFrameSender::operator=(const ScreenFrameSender& other) {
  if (this != &other) {
    ScreenFrameSender copy(other);
    *this = std::move(copy);
  }
  return *this;
}

ScreenFrameSender::ScreenFrameSender(ScreenFrameSender&& other) noexcept : core_(std::move(other.core_)) {}

ScreenFrameSender& ScreenFrameSender::operator=(ScreenFrameSender&& other) noexcept {
  if (this != &other) {
    release();
    core_ = std::move(other.core_);
  }
  return *this;
}

ScreenFrameSender::~ScreenFrameSender() { release(); }

void ScreenFrameSender::release() {
  if (!core_) return;
  {
    std::lock_guard lock(core_->mutex);
    --core_->frame_senders;
  }
  core_->changed.notify_all();
  // Dropped after unlocking: this may be the last pointer to the core, and the mutex would go with
  // it.
  core_.reset();
}

bool ScreenFrameSender::send(RgbaFrame frame) const {
  {
    std::lock_guard lock(core_->mutex);
    if (core_->receivers == 0) return false;
    core_->held.push_back(std::move(frame));
    ++core_->next_seq;
    while (core_->held.size() > kScreenFrameRoom) {
      core_->held.pop_front();
      ++core_->first_held;
    }
  }
  core_->changed.notify_all();
  return true;
}

ScreenFrameReceiver ScreenFrameSender::subscribe() const {
  std::lock_guard lock(core_->mutex);
  ++core_->receivers;
  // Starting at next_seq skips the frames already held for earlier receivers.
  return ScreenFrameReceiver(core_, core_->next_seq, core_->stopped_version);
}

StoppedSender ScreenFrameSender::stopped_sender() const { return StoppedSender(core_); }

StoppedSender::StoppedSender(std::shared_ptr<ScreenShareChannelCore> core) : core_(std::move(core)) {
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
  {
    std::lock_guard lock(core_->mutex);
    core_->stopped = stopped;
    // Counts sends, not differences: sending the value already set, or false, also makes receivers
    // return Stopped.
    ++core_->stopped_version;
  }
  core_->changed.notify_all();
}

}  // namespace tovren::video

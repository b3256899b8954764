/*
 * Offers each sent block to receivers through a shared ring and to taps by a direct call. Senders,
 * receivers and taps are handles on one shared core, whose counts decide whether blocks are kept
 * and when the channel has closed. A receiver holds only a sequence number, so reading takes
 * nothing out of the ring. One mutex guards the ring, the counts and the sequence, another the
 * taps, and send takes them one after the other, not nested.
 */
#include "audio/capture_channel.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

namespace tovren::audio {

struct CaptureChannelCore {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::shared_ptr<const CaptureBlock>> ring;  // the newest blocks, oldest first
  std::uint64_t next_seq = 0;                            // sequence number of the next block sent
  std::size_t senders = 0;
  std::size_t receivers = 0;
  // Held while the taps run, so releasing one waits for its call: a lock of their own, so that
  // receivers never wait for a tap.
  std::mutex taps_mutex;
  std::map<std::uint64_t, std::function<void(std::span<const float>)>> taps;
  std::uint64_t next_tap = 1;

  // The ring covers the numbers from here to next_seq - 1, because send raises next_seq with each
  // push. With next_seq 40 and 32 blocks held, the oldest is 8.
  std::uint64_t oldest_seq() const { return next_seq - ring.size(); }
};

CaptureTap& CaptureTap::operator=(CaptureTap&& other) noexcept {
  if (this != &other) {
    release();
    core_ = std::move(other.core_);
    id_ = other.id_;
  }
  return *this;
}

void CaptureTap::release() {
  if (!core_) return;
  std::function<void(std::span<const float>)> released;  // destroyed after the lock
  {
    std::lock_guard lock(core_->taps_mutex);
    auto it = core_->taps.find(id_);
    if (it != core_->taps.end()) {
      released = std::move(it->second);
      core_->taps.erase(it);
    }
  }
  core_.reset();
}

CaptureReceiver::CaptureReceiver(std::shared_ptr<CaptureChannelCore> core) : core_(std::move(core)) {
  std::lock_guard lock(core_->mutex);
  ++core_->receivers;
  // Starts past whatever the ring still holds, so blocks kept for earlier receivers are not seen.
  next_ = core_->next_seq;
}

CaptureReceiver::CaptureReceiver(CaptureReceiver&& other) noexcept
    : core_(std::move(other.core_)), next_(other.next_) {}

CaptureReceiver& CaptureReceiver::operator=(CaptureReceiver&& other) noexcept {
  if (this != &other) {
    release();
    core_ = std::move(other.core_);
    next_ = other.next_;
  }
  return *this;
}

CaptureReceiver::~CaptureReceiver() { release(); }

void CaptureReceiver::release() {
  if (!core_) return;
  std::lock_guard lock(core_->mutex);
  --core_->receivers;
  core_.reset();
}

CaptureReceive CaptureReceiver::receive_until(std::chrono::steady_clock::time_point deadline) {
  if (!core_) return {CaptureReceiveKind::Closed, {}};
  std::unique_lock lock(core_->mutex);
  for (;;) {
    // Tested first, so that the index into the ring below stays in range. With the oldest at 8 and
    // next_ at 5 this reports Lagged and moves to 8; block 8 itself comes with the next call.
    if (next_ < core_->oldest_seq()) {
      next_ = core_->oldest_seq();
      return {CaptureReceiveKind::Lagged, {}};
    }
    if (next_ < core_->next_seq) {
      const auto& block = core_->ring[next_ - core_->oldest_seq()];
      ++next_;
      return {CaptureReceiveKind::Block, *block};
    }
    // Reached only with nothing left to read, so the blocks sent before the last sender went are
    // delivered ahead of Closed.
    if (core_->senders == 0) return {CaptureReceiveKind::Closed, {}};
    // A block or the close may arrive just as the wait times out; the loop then goes round and
    // reports that instead. A waiting block is returned even when the deadline has already passed.
    if (core_->changed.wait_until(lock, deadline) == std::cv_status::timeout && next_ >= core_->next_seq &&
        core_->senders > 0)
      return {CaptureReceiveKind::TimedOut, {}};
  }
}

CaptureSender::CaptureSender() : core_(std::make_shared<CaptureChannelCore>()) { core_->senders = 1; }

CaptureSender::CaptureSender(const CaptureSender& other) : core_(other.core_) {
  if (!core_) return;
  std::lock_guard lock(core_->mutex);
  ++core_->senders;
}

CaptureSender& CaptureSender::operator=(const CaptureSender& other) {
  if (this != &other) {
    // Counted before the old handle is released: if both share a channel, its sender count must
    // not touch zero, or receivers would see it closed.
    CaptureSender copy(other);
    release();
    core_ = std::move(copy.core_);
  }
  return *this;
}

CaptureSender::CaptureSender(CaptureSender&& other) noexcept : core_(std::move(other.core_)) {}

CaptureSender& CaptureSender::operator=(CaptureSender&& other) noexcept {
  if (this != &other) {
    release();
    core_ = std::move(other.core_);
  }
  return *this;
}

CaptureSender::~CaptureSender() { release(); }

void CaptureSender::release() {
  if (!core_) return;
  {
    std::lock_guard lock(core_->mutex);
    --core_->senders;
  }
  core_->changed.notify_all();
  core_.reset();
}

bool CaptureSender::send(CaptureBlock block) const {
  if (!core_) return false;
  // Shared only when a receiver keeps it: the taps see it before this returns.
  std::shared_ptr<const CaptureBlock> shared;
  {
    std::lock_guard lock(core_->mutex);
    if (core_->receivers > 0) {
      shared = std::make_shared<const CaptureBlock>(std::move(block));
      core_->ring.push_back(shared);
      ++core_->next_seq;
      if (core_->ring.size() > kCaptureChannelRoom) core_->ring.pop_front();
    }
  }
  if (shared) core_->changed.notify_all();
  // Once shared is set, block has been moved from, so the taps must read the shared one.
  const CaptureBlock& sent = shared ? *shared : block;
  // Consumers run under this lock, which is not recursive: one must not add or release a tap of
  // this channel, or send on it.
  std::lock_guard lock(core_->taps_mutex);
  for (const auto& [id, consumer] : core_->taps) consumer(sent);
  return shared || !core_->taps.empty();
}

CaptureReceiver CaptureSender::subscribe() const { return CaptureReceiver(core_); }

CaptureTap CaptureSender::tap(std::function<void(std::span<const float>)> consumer) const {
  if (!core_) return {};
  std::lock_guard lock(core_->taps_mutex);
  const std::uint64_t id = core_->next_tap++;
  core_->taps[id] = std::move(consumer);
  return CaptureTap(core_, id);
}

}  // namespace tovren::audio

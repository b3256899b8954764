// The queue between a remote track's stream events, which the library's event thread delivers,
// and the reader that takes the stream's frames: shared by both, since the listener may still run
// while the stream goes away.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>

namespace lk {

template <typename Frame>
class StreamFrames {
 public:
  // Queues a frame, keeping at most the newest `kept`.
  void push(Frame frame, std::size_t kept = std::numeric_limits<std::size_t>::max()) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(frame));
      while (queue_.size() > kept) queue_.pop_front();
    }
    wake_.notify_all();
  }

  // The stream sent its end: the reader takes what is queued, then hears that it ended.
  void end() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    wake_.notify_all();
  }

  // The next frame, or none when the stream ended or nothing came within `limit`.
  std::optional<Frame> next(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, limit, [&] { return ended_ || !queue_.empty(); });
    if (queue_.empty()) return std::nullopt;
    auto frame = std::move(queue_.front());
    queue_.pop_front();
    return frame;
  }

  // Ended, with nothing left to read.
  bool ended() const {
    std::lock_guard lock(mutex_);
    return ended_ && queue_.empty();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Frame> queue_;
  bool ended_ = false;
};

}  // namespace lk

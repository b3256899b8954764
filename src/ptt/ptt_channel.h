// An unbounded many-to-one channel between worker threads and one receiver. Sending never waits; a
// send after the receiver is gone is dropped and reported as false. The receiver is told of each
// message through `set_notify` (the window posts a task to the UI thread there) or waits for one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tovren::ptt {

template <typename T>
struct ChannelCore {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  bool receiver_alive = true;
  std::function<void()> notify;
};

template <typename T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<ChannelCore<T>> core) : core_(std::move(core)) {}
  // False when the receiving end is gone (the message is dropped).
  bool send(T value) const {
    if (!core_) return false;
    {
      // The notice is given under the lock, so it never runs after the receiver has gone.
      std::lock_guard lock(core_->mutex);
      if (!core_->receiver_alive) return false;
      core_->queue.push_back(std::move(value));
      if (core_->notify) core_->notify();
    }
    core_->ready.notify_one();
    return true;
  }
  explicit operator bool() const { return core_ != nullptr; }

 private:
  std::shared_ptr<ChannelCore<T>> core_;
};

template <typename T>
class Receiver {
 public:
  Receiver() : core_(std::make_shared<ChannelCore<T>>()) {}
  ~Receiver() {
    std::lock_guard lock(core_->mutex);
    core_->receiver_alive = false;
    core_->queue.clear();
    core_->notify = nullptr;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  Sender<T> sender() const { return Sender<T>(core_); }
  void set_notify(std::function<void()> notify) {
    std::lock_guard lock(core_->mutex);
    core_->notify = std::move(notify);
  }
  std::optional<T> try_take() {
    std::lock_guard lock(core_->mutex);
    if (core_->queue.empty()) return std::nullopt;
    T value = std::move(core_->queue.front());
    core_->queue.pop_front();
    return value;
  }
  std::optional<T> wait_take(std::chrono::milliseconds limit) {
    std::unique_lock lock(core_->mutex);
    if (!core_->ready.wait_for(lock, limit, [&] { return !core_->queue.empty(); })) return std::nullopt;
    T value = std::move(core_->queue.front());
    core_->queue.pop_front();
    return value;
  }

 private:
  std::shared_ptr<ChannelCore<T>> core_;
};

}  // namespace tovren::ptt

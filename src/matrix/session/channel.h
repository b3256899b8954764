// An unbounded channel between threads: any number of senders, one receiver. The channel closes
// for the receiver when every sender is gone (after the queued values are taken), and for senders
// when the receiver is gone. The receiver awaits without blocking its thread (which needs an event
// loop), optionally bounded by a pause that a new value or the closing ends early.
#pragma once

#include <QFuture>
#include <QPromise>
#include <QTimer>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tovren::matrix {

namespace detail {
template <typename T>
struct ChannelState {
  std::mutex mutex;
  std::deque<T> queue;
  std::size_t senders = 0;
  bool receiver = true;
  std::shared_ptr<QPromise<void>> waiter;  // the receiver's pending wake-up

  void wake_locked() {
    if (auto w = std::move(waiter)) {
      waiter.reset();
      w->finish();
    }
  }
};
}  // namespace detail

template <typename T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) { add(); }
  Sender(const Sender& o) : state_(o.state_) { add(); }
  Sender(Sender&& o) noexcept : state_(std::move(o.state_)) {}
  Sender& operator=(Sender o) {
    std::swap(state_, o.state_);
    return *this;
  }
  ~Sender() { reset(); }

  // False when the receiver is gone (the value is dropped).
  bool send(T value) const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver) return false;
    state_->queue.push_back(std::move(value));
    state_->wake_locked();
    return true;
  }
  [[nodiscard]] bool is_closed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return !state_->receiver;
  }
  void reset() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      if (--state_->senders == 0) state_->wake_locked();
    }
    state_.reset();
  }

 private:
  void add() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <typename T>
class Receiver {
 public:
  enum class Outcome { value, closed, timed_out };
  struct Received {
    Outcome outcome = Outcome::closed;
    std::optional<T> value;
  };

  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& o) noexcept {
    close();
    state_ = std::move(o.state_);
    return *this;
  }
  Receiver(const Receiver&) = delete;
  ~Receiver() { close(); }

  // A queued value without waiting, if there is one.
  std::optional<T> try_receive() {
    if (!state_) return std::nullopt;
    std::lock_guard lock(state_->mutex);
    if (state_->queue.empty()) return std::nullopt;
    T v = std::move(state_->queue.front());
    state_->queue.pop_front();
    return v;
  }
  [[nodiscard]] bool is_closed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->queue.empty() && state_->senders == 0;
  }

  // The next value, or closed; with a limit, timed_out when it passes first.
  QCoro::Task<Received> receive(std::optional<std::chrono::milliseconds> limit = std::nullopt) {
    if (!state_) co_return Received{};
    bool timer_started = false;
    for (;;) {
      std::shared_ptr<QPromise<void>> wake;
      {
        std::lock_guard lock(state_->mutex);
        if (!state_->queue.empty()) {
          Received r{Outcome::value, std::move(state_->queue.front())};
          state_->queue.pop_front();
          co_return r;
        }
        if (state_->senders == 0) co_return Received{};
        if (timer_started && !state_->waiter) co_return Received{Outcome::timed_out, std::nullopt};
        wake = std::make_shared<QPromise<void>>();
        wake->start();
        state_->waiter = wake;
      }
      if (limit && !timer_started) {
        timer_started = true;
        auto weak = std::weak_ptr<detail::ChannelState<T>>(state_);
        QTimer::singleShot(*limit, [weak, wake]() {
          if (auto s = weak.lock()) {
            std::lock_guard lock(s->mutex);
            if (s->waiter == wake) s->waiter.reset();
          }
          wake->finish();
        });
      }
      co_await wake->future();
      if (!limit) continue;
      // A finished wake-up with no value and no closing means the limit passed.
      std::lock_guard lock(state_->mutex);
      if (state_->queue.empty() && state_->senders > 0 && !state_->waiter) co_return Received{Outcome::timed_out, std::nullopt};
    }
  }

  void close() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver = false;
    state_->queue.clear();
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

// A pool of permits that coroutines on any threads take in turn (first come, first served) without
// blocking their thread; a permit goes back when its guard is dropped.
class AsyncSemaphore : public std::enable_shared_from_this<AsyncSemaphore> {
 public:
  class Permit {
   public:
    explicit Permit(std::shared_ptr<AsyncSemaphore> s) : pool_(std::move(s)) {}
    Permit(Permit&&) noexcept = default;
    Permit& operator=(Permit&&) noexcept = default;
    ~Permit() {
      if (pool_) pool_->release();
    }

   private:
    std::shared_ptr<AsyncSemaphore> pool_;
  };

  explicit AsyncSemaphore(std::size_t permits) : free_(permits) {}

  QCoro::Task<Permit> acquire() {
    auto self = shared_from_this();
    std::shared_ptr<QPromise<void>> turn;
    {
      std::lock_guard lock(mutex_);
      if (free_ > 0 && waiters_.empty()) {
        --free_;
        co_return Permit(self);
      }
      turn = std::make_shared<QPromise<void>>();
      turn->start();
      waiters_.push_back(turn);
    }
    co_await turn->future();  // the permit was handed over by release()
    co_return Permit(self);
  }

  [[nodiscard]] std::size_t available() const {
    std::lock_guard lock(mutex_);
    return free_;
  }

 private:
  void release() {
    std::shared_ptr<QPromise<void>> next;
    {
      std::lock_guard lock(mutex_);
      if (waiters_.empty()) {
        ++free_;
        return;
      }
      next = std::move(waiters_.front());
      waiters_.pop_front();
    }
    next->finish();
  }
  mutable std::mutex mutex_;
  std::size_t free_;
  std::deque<std::shared_ptr<QPromise<void>>> waiters_;
};

// A lock that coroutines take in turn without blocking their thread: a pool of one permit.
class AsyncMutex {
 public:
  using Guard = AsyncSemaphore::Permit;
  QCoro::Task<Guard> lock() { return permits_->acquire(); }

 private:
  std::shared_ptr<AsyncSemaphore> permits_ = std::make_shared<AsyncSemaphore>(1);
};

}  // namespace tovren::matrix

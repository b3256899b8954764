// Cancellation of a running operation: the caller keeps a CancelToken and calls cancel(); the
// operation registers what to do (abort its HTTP reply) and checks cancelled() between steps.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace mx {

class CancelToken {
 public:
  CancelToken() : state_(std::make_shared<State>()) {}

  void cancel() const {
    std::vector<std::function<void()>> callbacks;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->cancelled.exchange(true)) return;
      callbacks.swap(state_->callbacks);
    }
    for (auto& cb : callbacks) cb();
  }
  [[nodiscard]] bool cancelled() const { return state_->cancelled.load(); }

  // Runs `cb` on cancel (at once when already cancelled). Returns an id for remove().
  std::size_t on_cancel(std::function<void()> cb) const {
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->cancelled) {
        state_->callbacks.push_back(std::move(cb));
        return state_->callbacks.size();
      }
    }
    cb();
    return 0;
  }
  // Drops a callback registered by on_cancel (its slot is emptied, not erased, so ids stay valid).
  void remove(std::size_t id) const {
    std::lock_guard lock(state_->mutex);
    if (id > 0 && id <= state_->callbacks.size()) state_->callbacks[id - 1] = [] {};
  }

 private:
  struct State {
    std::mutex mutex;
    std::atomic<bool> cancelled{false};
    std::vector<std::function<void()>> callbacks;
  };
  std::shared_ptr<State> state_;
};

}  // namespace mx

// A mutex that remembers a holder that ended abnormally (left its scope by an exception). The data it
// guarded may then be half changed, so a later lock refuses to go on.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>

namespace tovren {

class CheckedMutex {
 public:
  // `broken_message`: what the process prints before it ends when a broken lock is taken.
  explicit CheckedMutex(const char* broken_message) : broken_message_(broken_message) {}
  CheckedMutex(const CheckedMutex&) = delete;
  CheckedMutex& operator=(const CheckedMutex&) = delete;

  class Guard {
   public:
    Guard(Guard&& other) noexcept : owner_(other.owner_), exceptions_(other.exceptions_) { other.owner_ = nullptr; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (!owner_) return;
      if (std::uncaught_exceptions() > exceptions_) owner_->broken_.store(true);
      owner_->mutex_.unlock();
    }

   private:
    friend class CheckedMutex;
    explicit Guard(CheckedMutex* owner) : owner_(owner), exceptions_(std::uncaught_exceptions()) {}
    CheckedMutex* owner_;
    int exceptions_;
  };

  // Takes the lock; a broken lock ends the process with the message.
  Guard lock();
  // Takes the lock, or gives nothing (and holds nothing) when it is broken.
  std::optional<Guard> try_lock_unbroken();
  bool broken() const { return broken_.load(); }

 private:
  std::mutex mutex_;
  std::atomic<bool> broken_{false};
  const char* broken_message_;
};

}  // namespace tovren

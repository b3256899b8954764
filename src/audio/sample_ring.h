// A queue of samples in a ring of fixed room: the speaker's thread takes from its front without
// allocating or freeing anything (a deque frees and allocates its pieces as the samples pass
// through). The producer's push makes the room, once, when the queue's limit grows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace tovren::audio {

class SampleRing {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { head_ = size_ = 0; }

  // Sample `i` places from the front.
  float& operator[](std::size_t i) { return ring_[wrap(head_ + i)]; }
  float operator[](std::size_t i) const { return ring_[wrap(head_ + i)]; }

  // Appends `samples`; the oldest go when more than `limit` would be held.
  void push_back(std::span<const float> samples, std::size_t limit) {
    if (limit == 0) return clear();
    if (ring_.size() < limit) grow(limit);
    if (samples.size() >= limit) {
      samples = samples.last(limit);
      clear();
    }
    if (size_ + samples.size() > limit) drop_front(size_ + samples.size() - limit);
    const std::size_t at = wrap(head_ + size_);
    const std::size_t first = std::min(samples.size(), ring_.size() - at);
    std::copy_n(samples.begin(), first, ring_.begin() + static_cast<std::ptrdiff_t>(at));
    std::copy(samples.begin() + static_cast<std::ptrdiff_t>(first), samples.end(), ring_.begin());
    size_ += samples.size();
  }

  void drop_front(std::size_t n) {
    n = std::min(n, size_);
    head_ = size_ == n ? 0 : wrap(head_ + n);
    size_ -= n;
  }

  // Calls `f` on the first `n` samples (at most size()) in order, in at most two runs.
  template <typename F>
  void for_front(std::size_t n, F&& f) const {
    n = std::min(n, size_);
    const std::size_t first = std::min(n, ring_.size() - head_);
    if (first > 0) f(std::span<const float>(ring_.data() + head_, first), std::size_t{0});
    if (n > first) f(std::span<const float>(ring_.data(), n - first), first);
  }

  friend bool operator==(const SampleRing& a, const SampleRing& b) {
    if (a.size_ != b.size_) return false;
    for (std::size_t i = 0; i < a.size_; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }

 private:
  std::size_t wrap(std::size_t i) const { return i >= ring_.size() ? i - ring_.size() : i; }
  void grow(std::size_t room) {
    std::vector<float> bigger(room);
    for (std::size_t i = 0; i < size_; ++i) bigger[i] = (*this)[i];
    ring_ = std::move(bigger);
    head_ = 0;
  }

  std::vector<float> ring_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

}  // namespace tovren::audio

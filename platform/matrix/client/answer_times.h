// Profiling: when each sync's answer arrived, before it is parsed and stored, so that a profiler can
// time what follows from the answer itself. Nothing is kept until a profiler asks for it.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>

namespace mx {

namespace answer_times_detail {
inline std::atomic<bool> noting{false};
inline std::atomic<std::chrono::steady_clock::rep> last{0};
}  // namespace answer_times_detail

// From now on every sync of the process keeps when its answer arrived.
inline void note_sync_answer_times() { answer_times_detail::noting.store(true, std::memory_order_relaxed); }

// Called by the sync as its answer arrives: one relaxed load when nobody notes the times.
inline void sync_answer_arrived() {
  if (answer_times_detail::noting.load(std::memory_order_relaxed))
    answer_times_detail::last.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
}

// When the latest answer of any sync arrived; nothing before one was noted.
inline std::optional<std::chrono::steady_clock::time_point> last_sync_answer_time() {
  const auto at = answer_times_detail::last.load(std::memory_order_relaxed);
  if (at == 0) return std::nullopt;
  return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(at));
}

}  // namespace mx

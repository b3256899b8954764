/*
 * Keeps a stream's last error and callback time in cells that copies of a StreamHealth share, and
 * turns them into one message.
 */
#include "audio/stream_health.h"

namespace tovren::audio {

StreamHealth new_stream_health() { return StreamHealth{}; }

void store_stream_error(const StreamHealth& health, std::string text) {
  std::lock_guard lock(health.error->mutex);
  health.error->text = std::move(text);
}

void record_stream_callback(const StreamHealth& health) {
  const auto elapsed = std::chrono::steady_clock::now() - health.start;
  health.last_callback_ms->store(static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
}

std::optional<std::string> stream_problem(const StreamHealth& health, std::chrono::steady_clock::time_point now) {
  {
    std::lock_guard lock(health.error->mutex);
    if (health.error->text) return health.error->text;
  }
  const auto elapsed = now - health.start;
  const auto last = std::chrono::milliseconds(health.last_callback_ms->load());
  // A callback may land after the caller took `now`; such a stream is alive.
  if (last > elapsed) return std::nullopt;
  // Before the first callback `last` is 0, so the limit runs from `start`.
  if (elapsed - last > std::chrono::seconds(5)) return std::string(kStalledStreamText);
  return std::nullopt;
}

}  // namespace tovren::audio

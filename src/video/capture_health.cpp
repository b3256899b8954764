/*
 * Records when a capture last delivered a frame or failed for good, and turns that into the user's
 * message, with the record's mutex held for each access.
 */
#include "video/capture_health.h"

namespace tovren::video {

std::shared_ptr<CaptureHealth> new_capture_health() {
  auto health = std::make_shared<CaptureHealth>();
  health->last_frame_at = std::chrono::steady_clock::now();
  return health;
}

void record_capture_frame(CaptureHealth& health) {
  // Read before locking, so a wait for the mutex does not make the frame look later.
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(health.mutex);
  health.last_frame_at = now;
  health.has_frame = true;
  health.error.reset();
}

void set_capture_error(CaptureHealth& health, std::string text) {
  std::lock_guard lock(health.mutex);
  health.error = std::move(text);
}

std::optional<std::string> capture_stall_message(const CaptureHealth& health, std::string_view label,
                                                 std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(health.mutex);
  if (health.error) return health.error;
  const auto limit = health.has_frame ? std::chrono::seconds(10) : std::chrono::seconds(60);
  // Strictly more than the limit: at exactly 10 seconds there is no message yet.
  if (now - health.last_frame_at > limit) return std::string(label) + kNotDeliveringFramesText;
  return std::nullopt;
}

}  // namespace tovren::video

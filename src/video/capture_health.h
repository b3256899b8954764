// How a video capture (a camera or a screen share) tells its readers that frames arrive, and how
// those readers turn silence or a permanent failure into the text the user sees.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tovren::video {

inline constexpr char kNotDeliveringFramesText[] =
    " is not delivering frames. Check the device, capture permission or selected window, then turn it on again.";

// One per open capture, shared by its frame callback and its readers; every field behind `mutex`.
struct CaptureHealth {
  mutable std::mutex mutex;
  std::chrono::steady_clock::time_point last_frame_at = std::chrono::steady_clock::now();  // the opening time until the first frame
  bool has_frame = false;
  std::optional<std::string> error;  // a permanent failure, as the user reads it
};

// A record for a capture opened now: no frame yet, no error.
std::shared_ptr<CaptureHealth> new_capture_health();

// Called for every frame the capture delivers: it also clears a stored error.
void record_capture_frame(CaptureHealth& health);

// A permanent failure's user text, replacing any earlier one.
void set_capture_error(CaptureHealth& health, std::string text);

// The stored error, else `label` + kNotDeliveringFramesText once no frame came for more than
// 10 seconds after the last one (60 seconds while none has come), else nothing.
std::optional<std::string> capture_stall_message(const CaptureHealth& health, std::string_view label,
                                                 std::chrono::steady_clock::time_point now =
                                                     std::chrono::steady_clock::now());
// The same at a given instant (what the clock reads when the check runs).
inline std::optional<std::string> capture_stall_message_at(const CaptureHealth& health, std::string_view label,
                                                           std::chrono::steady_clock::time_point now) {
  return capture_stall_message(health, label, now);
}

}  // namespace tovren::video

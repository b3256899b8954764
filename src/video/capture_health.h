// The stall and error record of one video capture (a screen share or a camera): the capture side
// notes every delivered frame and a permanent failure; readers turn silence into a problem text.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tovren::video {

struct CaptureHealth {
  mutable std::mutex mutex;
  std::chrono::steady_clock::time_point last_frame_at;  // the opening time until the first frame
  bool has_frame = false;
  std::optional<std::string> error;  // a permanent failure, as the user reads it
};

// Last frame = now, no frame, no error.
std::shared_ptr<CaptureHealth> new_capture_health();

// A delivered frame: last frame = now, has frame, the stored error cleared.
void record_capture_frame(CaptureHealth& health);

// Stores a permanent error text, replacing an earlier one.
void set_capture_error(CaptureHealth& health, std::string text);

// The capture's current problem: the stored error, else `label` + " is not delivering frames. …"
// once no frame came for more than 10 seconds (60 before the first frame), else nothing.
std::optional<std::string> capture_stall_message(const CaptureHealth& health, std::string_view label);
// The same at a given instant (what the clock reads when the check runs).
std::optional<std::string> capture_stall_message_at(const CaptureHealth& health, std::string_view label,
                                                    std::chrono::steady_clock::time_point now);

}  // namespace tovren::video

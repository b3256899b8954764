// Why a region re-rendered, and the profiling lines that name it (written to standard error only
// while TOVREN_PROFILE_TIMELINE is on).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tovren::ui {

enum class RenderCause {
  UserAction,  // a handler of the window; no cause line
  SyncRefresh,
  VoiceMembershipRefresh,
  AvatarCacheReady,
  ImageCacheReady,
};

std::string_view render_cause_name(RenderCause cause);

// The cause line of a background-triggered refresh, line break included. A sync refresh carries
// what it changed.
std::string render_cause_line(RenderCause cause, bool rooms_changed = false, bool messages_changed = false,
                              std::size_t notices = 0);

// "1.5ms", "250µs", "3s": a decimal number with the unit ns, µs, ms or s.
std::string format_short_duration(std::chrono::nanoseconds elapsed);

// "tovren ui snapshot: region=<name> elapsed=<duration>\n".
std::string snapshot_timing_line(std::string_view region, std::chrono::nanoseconds elapsed);

// "tovren timeline render: room=<id or <none>> messages=<n> elapsed=<duration>\n": the room view's
// render, written when it took at least the threshold.
std::string timeline_render_line(const std::optional<std::string>& room_id, std::size_t messages, std::chrono::nanoseconds elapsed);
// "tovren frame: room=<id or <none>> total-to-present=<duration>\n": from a step of the window to
// the frame that presented it.
std::string frame_line(const std::optional<std::string>& room_id, std::chrono::nanoseconds elapsed);

// Writes a profiling line to standard error (or where a test sent them, ui/test_seams.h).
void write_profile_line(std::string_view line);

// The profiling switch and threshold as the process reads them once (a test may force both).
struct ProfileSettings {
  bool enabled = false;
  std::chrono::milliseconds threshold{2};
};
ProfileSettings profile_settings();

// Runs `build`, and when profiling is on and the build took at least the threshold, writes its
// timing line for `region`. Returns what `build` returned.
template <typename Build>
auto timed_region_build(std::string_view region, Build&& build) {
  ProfileSettings profile = profile_settings();
  if (!profile.enabled) return build();
  auto start = std::chrono::steady_clock::now();
  auto result = build();
  auto elapsed = std::chrono::steady_clock::now() - start;
  if (elapsed >= profile.threshold) write_profile_line(snapshot_timing_line(region, elapsed));
  return result;
}

}  // namespace tovren::ui

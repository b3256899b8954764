/*
 * Builds the one-line profiling messages for renders and frames and delivers them to a replaceable
 * sink or to standard error. The line builders only return finished text, line break included; a
 * caller then hands it to the writer. The sink lives in one process-wide slot that its setter and
 * the writer reach under the same mutex. Settings come from a forced override when one is set,
 * else from two functions that read the switch and the threshold.
 */
#include "ui/regions/render_cause.h"
#include "ui/test_seams.h"

#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <optional>

#include <fmt/format.h>

#include "base/profiling.h"

namespace tovren::ui {

std::string_view render_cause_name(RenderCause cause) {
  switch (cause) {
    case RenderCause::UserAction: return "user action";
    case RenderCause::SyncRefresh: return "sync refresh";
    case RenderCause::VoiceMembershipRefresh: return "voice membership refresh";
    case RenderCause::AvatarCacheReady: return "avatar cache ready";
    case RenderCause::ImageCacheReady: return "image cache ready";
  }
  // Reached only by a value outside the enumerators, since each of them returns inside the switch.
  return "user action";
}

std::string render_cause_line(RenderCause cause, bool rooms_changed, bool messages_changed, std::size_t notices) {
  if (cause == RenderCause::SyncRefresh) {
    return fmt::format("tovren render cause: sync refresh rooms_changed={} messages_changed={} notices={}\n",
                       rooms_changed, messages_changed, notices);
  }
  return fmt::format("tovren render cause: {}\n", render_cause_name(cause));
}

std::string format_short_duration(std::chrono::nanoseconds elapsed) {
  auto ns = static_cast<double>(elapsed.count());
  auto number = [](double value) {
    std::string text = fmt::format("{:.3f}", value);
    while (!text.empty() && text.back() == '0') text.pop_back();
    // The zero loop stops at the point, so zeros of the whole part survive: 250000 ns gives
    // "250.000", then "250.", then "250µs", while 1500000 ns ends as "1.5ms".
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
  };
  if (ns < 1e3) return number(ns) + "ns";
  if (ns < 1e6) return number(ns / 1e3) + "µs";
  if (ns < 1e9) return number(ns / 1e6) + "ms";
  return number(ns / 1e9) + "s";
}

std::string snapshot_timing_line(std::string_view region, std::chrono::nanoseconds elapsed) {
  return fmt::format("tovren ui snapshot: region={} elapsed={}\n", region, format_short_duration(elapsed));
}

std::string timeline_render_line(const std::optional<std::string>& room_id, std::size_t messages, std::chrono::nanoseconds elapsed) {
  return fmt::format("tovren timeline render: room={} messages={} elapsed={}\n", room_id.value_or("<none>"), messages,
                     format_short_duration(elapsed));
}

std::string frame_line(const std::optional<std::string>& room_id, std::chrono::nanoseconds elapsed) {
  return fmt::format("tovren frame: room={} total-to-present={}\n", room_id.value_or("<none>"), format_short_duration(elapsed));
}

namespace {
std::mutex sink_mutex;
ProfileSink& sink_slot() {
  static ProfileSink sink;
  return sink;
}
std::optional<ProfileSettings>& override_slot() {
  static std::optional<ProfileSettings> value;
  return value;
}
}  // namespace

void set_profile_sink(ProfileSink sink) {
  std::lock_guard lock(sink_mutex);
  sink_slot() = std::move(sink);
}

void write_profile_line(std::string_view line) {
  std::lock_guard lock(sink_mutex);
  if (sink_slot()) {
    // The sink runs with the mutex held, so lines from several threads come one after another. A
    // sink must not call this function or the setter: the mutex is not recursive.
    sink_slot()(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

ProfileSettings profile_settings() {
  if (override_slot()) return *override_slot();
  ProfileSettings settings;
  settings.enabled = read_profile_timeline_switch();
  // Read only when profiling is on; otherwise the threshold keeps the default of the struct.
  if (settings.enabled) settings.threshold = read_profile_frame_threshold();
  return settings;
}

void override_profile_settings(std::optional<ProfileSettings> settings) { override_slot() = settings; }

}  // namespace tovren::ui

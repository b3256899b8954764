// Process-wide profiling switches, each read from the environment once on first use.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace tovren {

// TOVREN_PROFILE_TIMELINE: off when absent or exactly "0" or "false"; on otherwise (empty included).
bool read_profile_timeline_switch();
// TOVREN_PROFILE_FRAME_MS: an unsigned decimal with an optional leading "+"; 2 ms when absent or malformed.
std::chrono::milliseconds read_profile_frame_threshold();

// The parse rules, for tests (nullopt = variable absent).
bool parse_profile_timeline_switch(std::optional<std::string_view> value);
std::chrono::milliseconds parse_profile_frame_threshold(std::optional<std::string_view> value);

}  // namespace tovren

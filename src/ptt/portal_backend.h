// Push-to-talk through the desktop portal's global shortcuts ("ptt-portal"): one portal session per
// start, one shortcut per keyboard binding. Only signals of its own session and its own shortcut
// ids press and release, and the session is closed when the worker stops.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/error.h"
#include "ptt/ptt_bindings.h"

namespace tovren::ptt {

inline constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kGlobalShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";

// Starts the worker and waits (at most `limit`) until its shortcuts are bound.
Status spawn_portal_push_to_talk(const std::vector<std::string>& bindings, const PttEventSender& events, const StopFlag& stop,
                                 std::chrono::milliseconds limit = std::chrono::seconds(15));

}  // namespace tovren::ptt

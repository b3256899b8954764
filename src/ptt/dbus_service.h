// The push-to-talk D-Bus service ("ptt-dbus"): other programs call Press, Release or Toggle on
// "/org/tovren/Ptt" of "org.tovren.PushToTalk", and each call becomes an event on the same channel
// the hotkey backends feed. It runs from start-up until its stop flag is set.
#pragma once

#include <chrono>
#include <optional>

#include "base/error.h"
#include "ptt/ptt_bindings.h"

namespace tovren::ptt {

inline constexpr const char* kPttServiceName = "org.tovren.PushToTalk";
inline constexpr const char* kPttObjectPath = "/org/tovren/Ptt";
inline constexpr const char* kPttInterface = "org.tovren.PushToTalk";

// The body of the "ptt-dbus" thread: `reply` is told once whether the service is on the bus.
void run_push_to_talk_dbus_service(const PttEventSender& events, const StopFlag& stop, const std::function<void(Status)>& reply);

// Starts the thread and waits at most `limit` for it to register; its stop flag on success. A
// service that fails or answers too late is told to stop, so none runs without an owner.
std::optional<StopFlag> start_push_to_talk_dbus_service(const PttEventSender& events,
                                                        std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace tovren::ptt

// Call notices of the session: announcing a call to its room as a MatrixRTC notification (ringing in a
// direct chat), declining an incoming ring, and reading one live call member out of a membership
// state event. The sends go through the client's event send (encrypted in encrypted rooms), each
// bounded by 5 seconds; nothing is stored.
#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "matrix/session/matrix_client.h"
#include "matrix/session/session_handle.h"

namespace tovren::matrix {

inline constexpr const char* call_notification_type = "org.matrix.msc4075.rtc.notification";
inline constexpr const char* call_decline_type = "org.matrix.msc4310.rtc.decline";

// The notification content in its key order: "m.mentions", "notification_type", "sender_ts",
// "lifetime", "m.relates_to" and, for video, "m.call.intent".
nlohmann::ordered_json call_notification_content(const std::string& membership_event_id, bool ring, bool video,
                                                 std::uint64_t sender_ts);
nlohmann::ordered_json call_decline_content(const std::string& notification_event_id);
// The wall clock in milliseconds since the Unix epoch; 0 before it.
std::uint64_t wall_clock_ms();

// "room is not joined" when the client does not know the room.
QCoro::Task<Status> send_call_notification(ClientPtr client, std::string room_id, std::string membership_event_id, bool ring,
                                           bool video);
QCoro::Task<Status> send_call_decline(ClientPtr client, std::string room_id, std::string notification_event_id);

// Within 5 seconds: "timed out announcing the call" / "timed out declining the call".
QCoro::Task<Status> announce_call_task(ClientPtr client, std::string room_id, std::string membership_event_id, bool ring,
                                       bool video);
QCoro::Task<Status> decline_call_task(ClientPtr client, std::string room_id, std::string notification_event_id);

// "call notification task failed" / "call decline task failed".
QCoro::Task<Status> announce_call(SessionPtr session, std::string room_id, std::string membership_event_id, bool ring,
                                  bool video);
QCoro::Task<Status> decline_call(SessionPtr session, std::string room_id, std::string notification_event_id);

// Declines a ringing call: only a direct chat's call that carries its notification's id is declined;
// the outcome is not reported to anyone.
QCoro::Task<void> decline(SessionPtr session, std::string room_id, bool direct_chat,
                          std::optional<std::string> notification_event_id);


}  // namespace tovren::matrix

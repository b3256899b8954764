// MatrixRTC call membership: this device's "org.matrix.msc3401.call.member" state (written on
// joining, emptied on leaving and at session start), the readers of everybody's memberships in the
// three published event types, the participant list of a room's call, and the call focus a running
// call announces.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

#include "base/error.h"
#include "matrix/session/matrix_client.h"
#include "matrix/session/session_handle.h"

namespace tovren::matrix {

inline constexpr const char* legacy_call_member_type = "org.matrix.msc3401.call.member";
inline constexpr const char* fallback_device_id = "TOVREN";

struct CallParticipant {
  std::string user_id;
  std::string device_id;
  auto operator<=>(const CallParticipant&) const = default;
};

// "_" + user id + "_" + device id + "_m.call".
std::string device_state_key(const std::string& user_id, const std::string& device_id);

// One "m.rtc.membership" or "org.matrix.msc4143.rtc.member" event: zero or one participant.
std::optional<CallParticipant> read_rtc_member(const nlohmann::json& event, std::int64_t now_ms);
// One legacy event: one participant per active room-scoped membership.
std::vector<CallParticipant> read_legacy_call_members(const nlohmann::json& event, std::int64_t now_ms);

// The focus service URL that the room's active legacy memberships announce: the oldest active
// membership's first "foci_active" (else "foci_preferred") URL. Only https URLs count (plain http
// only for loopback hosts); an empty URL counts as none.
std::optional<std::string> find_livekit_service_url(const std::vector<nlohmann::json>& events, std::int64_t now_ms);
// https, or http to a loopback host.
bool acceptable_focus_url(const std::string& url);

// Writes this device's membership (joined: the active content and its event id; not joined: the
// empty content) and takes this device out of a legacy membership list of the user.
QCoro::Task<Result<std::optional<std::string>>> publish_call_membership(ClientPtr client, std::string room_id,
                                                                        std::optional<std::string> service_url, bool joined);
// Empties this device's membership in every joined room where it is not empty; the number of rooms.
QCoro::Task<Result<std::uint64_t>> clear_own_call_membership(ClientPtr client);

// Within 5 seconds: "timed out updating Matrix voice presence" / "timed out clearing stale Matrix voice presence".
QCoro::Task<Result<std::optional<std::string>>> update_voice_presence_task(std::string room_id, ClientPtr client,
                                                                           std::optional<std::string> service_url, bool joined);
QCoro::Task<Result<std::uint64_t>> clear_stale_voice_presence_task(ClientPtr client);
QCoro::Task<Result<std::optional<std::string>>> update_voice_presence(SessionPtr session, std::string room_id,
                                                                      std::optional<std::string> service_url, bool joined);

// The devices in the room's call, sorted and without repeats, without this device (the user's
// other devices stay: they need this device's media key too).
QCoro::Task<Result<std::vector<CallParticipant>>> load_voice_participants_task(ClientPtr client, std::string room_id);
QCoro::Task<Result<std::vector<CallParticipant>>> load_voice_participants(SessionPtr session, std::string room_id);

// The participants whose pair is not in `known`, in list order.
std::vector<CallParticipant> new_call_participants(std::vector<CallParticipant> participants,
                                                   const std::vector<CallParticipant>& known);

}  // namespace tovren::matrix

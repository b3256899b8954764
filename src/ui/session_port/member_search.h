// The session side of the composer's member completion: after a pause in typing, the room's
// members on the homeserver whose name or user id holds the query (at most 8).
#pragma once

#include <qcoro/qcorotask.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "records/records.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

inline constexpr std::chrono::milliseconds mention_search_pause{300};
inline constexpr const char* mention_search_replaced = "a newer member search replaced this one";

// Waits `pause`, then searches unless `latest` has moved past `generation` meanwhile (the answer is
// then an error nobody shows, dropped by its generation). The outcome carries `generation`.
QCoro::Task<Outcome<Result<std::vector<MemberSummary>>>> search_mention_members(
    SessionHandle session, std::string room_id, std::string query, std::uint64_t generation,
    std::shared_ptr<const std::atomic<std::uint64_t>> latest, std::chrono::milliseconds pause = mention_search_pause);

// The room's whole member list from the store, for the member panel of a room whose summary
// lists only its first `max_summary_members`. The outcome carries `generation`.
struct RoomMembers {
  std::string room_id;
  Result<std::vector<MemberSummary>> members;
};
QCoro::Task<Outcome<RoomMembers>> load_room_members(SessionHandle session, std::string room_id, std::uint64_t generation);

}  // namespace tovren::ui::port

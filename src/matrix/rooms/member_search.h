// Member search for the mention pickers: the joined members whose name or user id contains the
// query (case ignored), names that begin with it first, then by lower-case name and user id, at
// most 8.
#pragma once

#include <chrono>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

#include "base/error.h"
#include "mx/client/client.h"
#include "matrix/session/session_handle.h"
#include "records/records.h"

namespace tovren::matrix {

inline constexpr std::size_t member_search_limit = 8;
inline constexpr std::chrono::milliseconds member_search_timeout{30000};

struct JoinedMember {
  std::string user_id;
  std::string display_name;  // empty when the member has none
};

// The ranked matches (pure).
std::vector<MemberSummary> rank_member_matches(const std::vector<JoinedMember>& members, const std::string& query);

// Fetches the room's whole member list into the store unless it holds it already: lazy loading
// gives only the members the syncs showed, and a limited sync's gap may hide joins and leaves.
QCoro::Task<Status> complete_member_list(mx::Client& client, std::string room_id);
// The room's joined members from the store, after complete_member_list.
QCoro::Task<Result<std::vector<JoinedMember>>> joined_members(mx::Client& client, std::string room_id);

// The room's joined and invited members, whole (joined first, each with its level), from the store
// after complete_member_list: the member panel's list of a room whose summary lists no more than
// its bound.
QCoro::Task<Result<std::vector<MemberSummary>>> room_member_list_task(mx::Client& client, std::string room_id,
                                                                      std::chrono::milliseconds timeout = member_search_timeout);
QCoro::Task<Result<std::vector<MemberSummary>>> room_member_list(SessionPtr session, std::string room_id);

QCoro::Task<Result<std::vector<MemberSummary>>> search_members_task(mx::Client& client, std::string room_id, std::string query,
                                                                    std::chrono::milliseconds timeout = member_search_timeout);
// The UI-side entry ("Matrix member search task failed").
QCoro::Task<Result<std::vector<MemberSummary>>> search_members(SessionPtr session, std::string room_id, std::string query);

}  // namespace tovren::matrix

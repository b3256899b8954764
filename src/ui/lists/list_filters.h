// The small filters the views hand to their list traversals: the member and room matching rules
// the member lists, mention candidates, start-chat suggestions and the search scope menu share.
// Each is a pure function of its element and of what its caller lends it for one traversal.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "records/records.h"

namespace tovren::ui {

// Full Unicode lower-casing, and whether `part` occurs in `text`: the matching rules share them.
std::string unicode_lower(const std::string& text);
bool contains_text(const std::string& text, const std::string& part);

// Mention candidates and the member tab: the name, else the user id, lower-cased (full Unicode)
// contains the query, which the caller has lower-cased. An empty query matches every member.
bool member_matches_query(const MemberSummary& member, const std::string& lowered_query);

// Start-chat suggestions: not the own user, the member matches the query as mentions do (the query
// as given), and each user id once (`seen` fills as members pass).
bool keep_contact_suggestion(const MemberSummary& member, const std::string& own_user_id, const std::string& query,
                             std::set<std::string>& seen);

// The search scope menu: an empty query matches; otherwise the lower-cased display name or id
// contains the query as given.
bool room_matches_scope_query(const RoomSummary& room, const std::string& display_name, const std::string& query);

}  // namespace tovren::ui

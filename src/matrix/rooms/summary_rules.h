// The rules that turn a room's stored state into the fields of its RoomSummary: kind, direct-chat
// target, join rule and history visibility texts, unread counts, latest activity, call details,
// space relations, the display-name fallback, create content and member records. Pure functions of
// JSON and plain values, so the summary builder and its tests share them.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mx/events/power_levels.h"
#include "records/records.h"

namespace tovren::matrix {

using PresenceMap = std::unordered_map<std::string, MemberPresence>;

// Byte-wise order of texts: the common prefix compared as unsigned bytes, the shorter text first
// on equality (std::string's own order, spelled out because several rules depend on it).
bool bytes_less(std::string_view a, std::string_view b);

// Invite for an invitation; else Space for the create type "m.space", Voice for
// "org.matrix.msc3417.call", Direct for a direct chat, Voice for a room with an active call, Text.
RoomKind decide_room_kind(bool invited, const std::optional<std::string>& create_type, bool direct, bool active_call);

// The create type: the "type" member of the create content when it is a string.
std::optional<std::string> create_type_of(const std::optional<nlohmann::json>& create_content);

// The smallest (byte order) of the targets that are user ids other than `own_user_id`.
std::optional<std::string> choose_direct_user_id(const std::vector<std::string>& targets, const std::string& own_user_id);

// The "join_rule" of an "m.room.join_rules" content, "invite" when there is none.
std::string join_rule_text(const nlohmann::json* join_rules_content);
// The room id of an "m.room_membership" allow condition; nothing for any other condition.
std::optional<std::string> restricted_allow_room_id(const nlohmann::json& condition);
// For the rules "restricted" and "knock_restricted": the room ids of the membership conditions.
std::vector<std::string> restricted_allow_of(const nlohmann::json* join_rules_content);
// The "history_visibility" of its content, "shared" when there is none.
std::string history_visibility_text(const nlohmann::json* content);

struct UnreadCounts {
  std::uint64_t unread = 0;
  std::uint64_t notifications = 0;
  std::uint64_t highlights = 0;
  bool operator==(const UnreadCounts&) const = default;
};
struct CountSources {
  std::uint64_t server_highlights = 0;
  std::uint64_t server_notifications = 0;
  std::uint64_t local_messages = 0;
  std::uint64_t local_notifications = 0;
  std::uint64_t local_mentions = 0;
};
// Each count never below the one after it: unread >= notifications >= highlights.
UnreadCounts unread_counts(const CountSources& s);

struct CallDetails {
  std::optional<std::string> call_id;
  std::optional<std::string> call_focus;
  bool operator==(const CallDetails&) const = default;
};
// From the first "org.matrix.msc3401.call.member" event (store order) that holds an "m.call"
// membership: its "call_id" and the "type" of "focus_active", else of the first "foci_active".
CallDetails call_details_of(const std::vector<nlohmann::json>& call_member_events);

// The "state_key" of a stored state event whose content is a non-empty object; nothing otherwise
// (a removed space link has an empty content).
std::optional<std::string> live_state_key(const nlohmann::json& event);
std::vector<std::string> live_state_keys(const std::vector<nlohmann::json>& events);

// The local part of a user id ("@alice:hs" -> "alice"); any other text unchanged.
std::string name_from_user_id(std::string_view text);

// The create content of an event or content value: the "content" object with "creator" set to the
// event's "sender"; an object without "content" as it is; nothing for anything else.
std::optional<nlohmann::json> normalize_create_content(const nlohmann::json& value);

// The name of a room whose state gives no usable name: the name when it is not blank; for a direct
// chat the names of its targets (else other members), sorted and unique, joined by ", "; the local
// part of the canonical alias; "Unnamed (" up to four other members' drawn names (isolated, colliding
// ones with their user ids; display_names.h), "..." when more, ")";
// "Unnamed" when there is nobody else.
struct FallbackNameInputs {
  std::string name;
  std::string canonical_alias;
  std::vector<std::string> direct_target_names;  // names of the direct targets, when known
};
std::string fallback_room_name(const FallbackNameInputs& room, RoomKind kind, const std::vector<MemberSummary>& members,
                               const std::string& own_user_id);

// Text that is empty after removing Unicode white space.
bool is_blank(std::string_view text);

// The local part of an alias "#local:server": the text between "#" and the first ":" after it.
std::optional<std::string> alias_local_part(std::string_view alias);

// The room summary's copy of the power levels; all zero and empty without power levels.
RoomPowerLevelsInfo power_levels_info(const std::optional<mx::PowerLevels>& levels);

// One member record (joined or invited) with its level and presence.
MemberSummary member_summary_of(const std::string& user_id, const std::string& display_name,
                                const std::string& avatar_url, const std::string& membership,
                                const std::optional<mx::PowerLevels>& levels, const PresenceMap& presence);

// The voice participants: other users of the active call, else the "com.tovren.voice" presence
// events with "joined": true; named from the member list (else the user id's local part) and sorted
// by lower-cased name. Returns (user ids, names).
std::pair<std::vector<std::string>, std::vector<std::string>> collect_participants(
    const std::vector<std::string>& active_call_user_ids, const std::vector<nlohmann::json>& voice_events,
    const std::string& own_user_id, const std::vector<MemberSummary>& members);

// Full Unicode lower-case mapping of UTF-8 text (with the final-sigma rule).
std::string lower_case(std::string_view text);

}  // namespace tovren::matrix

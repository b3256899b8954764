// The Matrix side of a room's settings: its name and topic, addresses, access, history
// visibility, encryption, directory listing, upgrade, and the moderation of its members.
// Changes of a whole state event that depend on its current content (the main address, a
// member's power level) run one at a time per room and event type, each reading the state the
// previous one left.
#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "matrix/session/session_handle.h"
#include "records/records.h"

namespace tovren::matrix {

// Moderation of one member; invitations go through `invite_user`, which checks the invitee first.
enum class MemberAction { kick, ban, unban };

// The content of "m.room.canonical_alias" after a change of its addresses, always with both keys:
// `alias` the main address or null, `alt_aliases` the alternatives in order ([] when none).
//   add:       the main address when the room has none, else appended to the alternatives;
//              nothing to send when the address is listed already;
//   remove:    dropped from the main address and from every place among the alternatives;
//   make main: the main address, taken out of the alternatives, the old main one appended to them.
// Addresses compare byte for byte.
enum class AddressChange { add, remove, make_main };
std::optional<nlohmann::json> canonical_alias_after(const nlohmann::json& content, AddressChange change,
                                                    const std::string& address);
// The content of "m.room.power_levels" with the member's level set.
nlohmann::json power_levels_with_member(nlohmann::json content, const std::string& user_id, std::int64_t level);
// The content of "m.room.power_levels" with the seven room-wide levels given (absent: unchanged).
struct PowerLevelChanges {
  std::optional<std::int64_t> invite, kick, ban, redact, events_default, state_default, users_default;
  bool operator==(const PowerLevelChanges&) const = default;
};
nlohmann::json power_levels_with_changes(nlohmann::json content, const PowerLevelChanges& changes);
// The join-rule content: restricted rules carry their allow list of rooms.
nlohmann::json join_rule_content(const std::string& rule, const std::vector<std::string>& allow);

// Each returns success or the homeserver's refusal; the entries run their body on the runtime.
QCoro::Task<Status> set_room_name_and_topic(SessionPtr session, std::string room_id, std::optional<std::string> name,
                                            std::optional<std::string> topic);
QCoro::Task<Status> add_room_address(SessionPtr session, std::string room_id, std::string address);
QCoro::Task<Status> remove_room_address(SessionPtr session, std::string room_id, std::string address);
QCoro::Task<Status> set_main_room_address(SessionPtr session, std::string room_id, std::string address);
QCoro::Task<Status> set_join_rule(SessionPtr session, std::string room_id, std::string rule, std::vector<std::string> allow);
QCoro::Task<Status> set_history_visibility(SessionPtr session, std::string room_id, std::string visibility);
QCoro::Task<Status> enable_room_encryption(SessionPtr session, std::string room_id);
QCoro::Task<Status> set_directory_listing(SessionPtr session, std::string room_id, bool listed);
QCoro::Task<Status> act_on_member(SessionPtr session, std::string room_id, MemberAction action, std::string user_id);
QCoro::Task<Status> set_member_power_level(SessionPtr session, std::string room_id, std::string user_id, std::int64_t level);
QCoro::Task<Status> apply_power_level_changes(SessionPtr session, std::string room_id, PowerLevelChanges changes);
// The replacement room's id.
QCoro::Task<Result<std::string>> upgrade_room(SessionPtr session, std::string room_id, std::string version);

struct RoomSettingsDetails {
  std::uint8_t directory_listed = 2;  // 0 not listed, 1 listed, 2 unknown
  std::vector<std::string> room_versions;
};
// Whether the room is published, then the versions the server offers; a failed read gives
// unknown or no versions.
QCoro::Task<RoomSettingsDetails> load_room_settings_details(SessionPtr session, std::string room_id);

}  // namespace tovren::matrix

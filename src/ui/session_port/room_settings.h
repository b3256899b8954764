// The session side of the room settings and the moderation of members: each change runs on the
// session runtime and, once it succeeded, reads the room list again so the settings show the new
// state. Every outcome names the room it was made for.
#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "records/records.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

struct SettingsChange {
  std::string room_id;
  Status changed;
  std::optional<std::vector<RoomSummary>> rooms;  // read after a success
};

QCoro::Task<Outcome<SettingsChange>> save_room_name(SessionHandle session, std::string room_id, std::string name);
QCoro::Task<Outcome<SettingsChange>> save_room_topic(SessionHandle session, std::string room_id, std::string topic);
QCoro::Task<Outcome<SettingsChange>> remove_room_picture(SessionHandle session, std::string room_id);
QCoro::Task<Outcome<SettingsChange>> add_room_address(SessionHandle session, std::string room_id, std::string address);
QCoro::Task<Outcome<SettingsChange>> remove_room_address(SessionHandle session, std::string room_id, std::string address);
QCoro::Task<Outcome<SettingsChange>> set_main_room_address(SessionHandle session, std::string room_id, std::string address);
QCoro::Task<Outcome<SettingsChange>> save_join_rule(SessionHandle session, std::string room_id, std::string rule,
                                                    std::vector<std::string> allow);
QCoro::Task<Outcome<SettingsChange>> save_history_visibility(SessionHandle session, std::string room_id, std::string value);
QCoro::Task<Outcome<SettingsChange>> enable_room_encryption(SessionHandle session, std::string room_id);
QCoro::Task<Outcome<SettingsChange>> set_directory_listing(SessionHandle session, std::string room_id, bool listed);

enum class MemberAction { invite, kick, ban, unban };
struct MemberChange {
  std::string room_id;
  std::string user_id;
  MemberAction action = MemberAction::invite;
  Status changed;
  std::optional<std::vector<RoomSummary>> rooms;
};
QCoro::Task<Outcome<MemberChange>> act_on_member(SessionHandle session, std::string room_id, MemberAction action,
                                                 std::string user_id);
QCoro::Task<Outcome<MemberChange>> set_member_power_level(SessionHandle session, std::string room_id, std::string user_id,
                                                          std::int64_t level);

// The seven room-wide levels of the permissions page; an absent one stays as it is.
struct PermissionLevels {
  std::optional<std::int64_t> invite, kick, ban, redact, events_default, state_default, users_default;
  bool operator==(const PermissionLevels&) const = default;
};
QCoro::Task<Outcome<SettingsChange>> apply_permission_levels(SessionHandle session, std::string room_id, PermissionLevels levels);

// One event type's override: set to a level, or removed (no level) so the room default applies.
// The outcome carries the editor's generation and what was asked, for the cached summary.
struct EventPermissionChange {
  std::string room_id;
  std::string event_type;
  std::optional<std::int64_t> level;
  Status changed;
  std::optional<std::vector<RoomSummary>> rooms;  // read after a success
  // The room's event levels as the homeserver held them just before the change and as it left them.
  std::map<std::string, std::int64_t> events_before, events_after;
};
QCoro::Task<Outcome<EventPermissionChange>> set_event_permission(SessionHandle session, std::string room_id,
                                                                 std::string event_type, std::optional<std::int64_t> level,
                                                                 std::uint64_t generation);

struct UpgradeOutcome {
  std::string room_id;
  Result<std::string> replacement;  // the new room's id
  std::optional<std::vector<RoomSummary>> rooms;  // read after either outcome
};
QCoro::Task<Outcome<UpgradeOutcome>> upgrade_room(SessionHandle session, std::string room_id, std::string version);

struct SettingsDetails {
  std::string room_id;
  std::uint8_t directory_listed = 2;  // 0 not listed, 1 listed, 2 unknown
  std::vector<std::string> room_versions;
};
QCoro::Task<Outcome<SettingsDetails>> load_room_settings_details(SessionHandle session, std::string room_id);

struct BannedMembers {
  std::string room_id;
  Result<std::vector<MemberSummary>> members;
};
// The outcome carries the generation of the request, so only the newest read is shown.
QCoro::Task<Outcome<BannedMembers>> load_banned_members(SessionHandle session, std::string room_id, std::uint64_t generation);

}  // namespace tovren::ui::port

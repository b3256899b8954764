// State -> what the room settings overlay draws. Pure; unit-tested.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"
#include "ui/app/state/dialogs_state.h"
#include "ui/dialogs/room_settings/room_settings_snapshot.h"

namespace tovren::ui {

struct RootState;

RoomSettingsSnapshot build_room_settings_snapshot(const RootState& root);

namespace room_settings {
// A room version as an unsigned 32-bit number: one leading "+" and then digits only.
std::optional<std::uint32_t> room_version_number(const std::string& version);
// The access choices a room of this version (and with or without parent spaces) can take.
std::vector<std::string> join_rule_options(const std::string& version, bool has_parents);
// "Admin" from 100, "Moderator" from 50, else "Default".
std::string role_text(std::int64_t level);
// The level a state event type needs in the room.
std::int64_t state_level(const RoomPowerLevelsInfo& levels, const std::string& event_type);
// What an event type is called on the Permissions page, and which room default it falls back to
// without an override: message events to `events_default`, state events to `state_default`; any
// other type is its own label and counts as a message event.
enum class EventPermissionKind { message, state, other };
struct EventPermissionLabel {
  std::string label;
  EventPermissionKind kind = EventPermissionKind::other;
};
EventPermissionLabel event_permission_label(const std::string& event_type);
// The event types the page always lists, in order.
const std::vector<std::string>& built_in_event_permissions();
// The override editor's level text for a type: its override, else its kind's room default, else
// (another type, the empty one included) empty.
std::string event_level_text(const RoomPowerLevelsInfo& levels, const std::string& event_type);
// Enabled when the own level reaches `needed`; otherwise off, saying why.
ControlAvailability needs_level(std::int64_t own, std::int64_t needed);
// The members the Members tab lists: the banned list under Banned, else the room's members of
// the filter's membership; then those whose name or user id holds the trimmed, lower-cased query.
std::vector<MemberSummary> shown_members(const std::vector<MemberSummary>& members, const std::vector<MemberSummary>& banned,
                                         MemberMembership filter, const std::string& query);
}  // namespace room_settings

}  // namespace tovren::ui

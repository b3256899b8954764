// The room settings overlay's slice of the root state. The room it shows is
// `RootState::room_settings_room`; everything here belongs to that room and is reset when another
// room's settings open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"
#include "ui/app/saved_event_levels.h"
#include "ui/app/settings_confirmation.h"

namespace tovren::ui {

namespace room_settings {
inline constexpr std::uint8_t tab_general = 0;
inline constexpr std::uint8_t tab_members = 1;
inline constexpr std::uint8_t tab_permissions = 2;

inline constexpr std::uint8_t not_listed = 0;
inline constexpr std::uint8_t listed = 1;
inline constexpr std::uint8_t listing_unknown = 2;
}  // namespace room_settings

// What the overlay's fields hold, as typed; emptied whenever the overlay opens.
struct RoomSettingsTexts {
  std::string name, topic, address, member_search, invite;
  // The permission levels' fields.
  std::string invite_level, kick_level, ban_level, redact_level, events_default_level, state_default_level, users_default_level;
  // The override editor of one event type.
  std::string event_type, event_level;

  bool operator==(const RoomSettingsTexts&) const = default;
};

struct RoomSettingsState {
  std::uint8_t tab = room_settings::tab_general;
  MemberMembership member_filter = MemberMembership::Joined;
  // The banned members of the shown room, read when the Banned filter is chosen.
  std::vector<MemberSummary> banned_members;
  std::optional<std::string> banned_members_room;  // the room the list was read for
  bool banned_members_loading = false;
  std::uint64_t banned_members_generation = 0;  // only the newest read is shown
  std::optional<std::string> banned_members_error;
  std::uint8_t directory_listed = room_settings::listing_unknown;
  std::vector<std::string> upgrade_room_versions;
  std::optional<std::string> upgrade_room_version;
  bool permission_levels_editing = false;
  std::optional<std::string> permission_levels_error;  // a level text that is not a number
  // The editor of one event type's override; at most one save is in flight, and its outcome is
  // applied only while the generation is the one it started under.
  bool event_override_editing = false;
  bool event_permission_saving = false;
  std::optional<std::string> event_permission_error;
  std::optional<std::string> event_permission_notice;
  std::uint64_t event_permission_generation = 0;
  // Saved overrides each room list gets until it knows of them.
  std::vector<room_settings::SavedEventLevels> saved_event_levels;
  std::optional<SettingsConfirmation> confirmation;
  RoomSettingsTexts texts;
};

}  // namespace tovren::ui

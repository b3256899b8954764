// What the room settings overlay's controls do, and how the outcomes of their requests are applied.
// Each change needs a session and a shown room; it says what it does in the status line, asks the
// homeserver, and reports the outcome (a refusal with the homeserver's own text).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/records.h"
#include "ui/app/root_update.h"
#include "ui/session_port/room_settings.h"

namespace tovren::ui::room_settings {

// Opens the overlay for a room on its General tab, with every per-room choice reset.
void open_room_settings(RootUpdate& u, const std::string& room_id);
void close_room_settings(RootUpdate& u);
void choose_tab(RootUpdate& u, int tab);
// "Open Old Room" / "Open New Room": another room in the same overlay and tab.
void show_room_in_settings(RootUpdate& u, const std::string& room_id);
void leave_shown_room(RootUpdate& u);

void save_room_name(RootUpdate& u);
void save_room_topic(RootUpdate& u);
void remove_room_picture(RootUpdate& u);
// The Notifications tab: the choice at `index` of the room's notification levels.
void choose_notification_mode(RootUpdate& u, int index);
void add_room_address(RootUpdate& u);
void remove_room_address(RootUpdate& u, const std::string& address);
void set_main_room_address(RootUpdate& u, const std::string& address);
void save_join_rule(RootUpdate& u, const std::string& rule);
void save_history_visibility(RootUpdate& u, const std::string& value);
void set_directory_listing(RootUpdate& u);
void choose_upgrade_version(RootUpdate& u, const std::string& version);

// The confirmations: each keeps the room (and member or version) it was opened for.
void ask_enable_encryption(RootUpdate& u);
void ask_upgrade(RootUpdate& u);
void ask_kick(RootUpdate& u, const std::string& user_id);
void ask_ban(RootUpdate& u, const std::string& user_id);
void confirm(RootUpdate& u);
void cancel_confirmation(RootUpdate& u);

void set_member_filter(RootUpdate& u, MemberMembership filter);
void unban_member(RootUpdate& u, const std::string& user_id);
void submit_room_invite(RootUpdate& u);
void set_member_power_level(RootUpdate& u, const std::string& user_id, std::int64_t level);

void start_permission_levels_edit(RootUpdate& u);
void cancel_permission_levels_edit(RootUpdate& u);
void submit_permission_levels(RootUpdate& u);
// A level text as the permissions page reads it: empty is "unchanged"; anything else must be a
// whole decimal number (an optional sign) within the Matrix integer range.
enum class LevelText { empty, number, invalid };
LevelText read_level(const std::string& text, std::int64_t& value);

// The override editor of the Permissions page. "Add override" passes the empty type, a row's
// "Edit" its type; nothing opens while a save runs, while the levels are edited, or for a user
// below the level that changes the room's permissions.
void edit_event_permission_override(RootUpdate& u, const std::string& event_type);
void cancel_event_override(RootUpdate& u);
// "Save override" (use_default false) or "Use room default" (true, the level is not read).
void submit_event_permission(RootUpdate& u, bool use_default);
// The override level: after trimming, a whole decimal number with an optional sign within the
// Matrix integer range; nothing else (the empty text included).
std::optional<std::int64_t> read_override_level(const std::string& text);
// Non-empty and without any Unicode white space.
bool valid_event_type(const std::string& event_type);

// Outcome appliers (also called by tests).
void apply_directory_listing_result(RootUpdate& u, port::SettingsChange out, bool listed);
void apply_settings_details(RootUpdate& u, port::SettingsDetails details);
void apply_banned_members(RootUpdate& u, port::BannedMembers banned, std::uint64_t generation);
void apply_upgrade_result(RootUpdate& u, port::UpgradeOutcome out);
void apply_event_permission_result(RootUpdate& u, port::EventPermissionChange out, std::uint64_t generation);

}  // namespace tovren::ui::room_settings

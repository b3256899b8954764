/*
 * Computes what the room settings overlay shows from the root state, without changing that state.
 * build_room_settings_snapshot finds the shown room, fills the fields common to the overlay and
 * the notification choices, then passes the same snapshot on to the builders for the General,
 * Members and Permissions tabs and for a pending confirmation. The functions in `room_settings`
 * hold the rules for room versions, power levels and event types. The handlers use some of them as
 * well, so that the level the page shows and the level the editor starts from follow one rule.
 */
#include "ui/dialogs/room_settings/room_settings_builder.h"

#include <QString>

#include <algorithm>

#include "ui/layers/layer_dismissal.h"
#include "ui/lists/list_filters.h"
#include "ui/members/members_builder.h"
#include "ui/notifications/notification_popup_builder.h"
#include "ui/pickers/option_menus.h"
#include "ui/rail/space_texts.h"
#include "ui/app/room_rules.h"
#include "ui/app/root_state.h"
#include "ui/app/status_notice.h"

namespace tovren::ui {

namespace room_settings {

// "11" and "+11" give 11. An empty text, a lone "+", "1.2" and any named version give nullopt,
// which callers treat as a version without the newer join rules.
std::optional<std::uint32_t> room_version_number(const std::string& version) {
  std::string_view digits = version;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the value before a multiplication is at most 4294967295 and the
    // 64-bit arithmetic cannot overflow, however long the text is. "4294967296" is refused here at
    // its last digit.
    if (value > 4294967295ULL) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Version 9 with a parent space gives invite, knock, restricted, public; without a parent the same
// room gives invite, knock, public. A version that is no number gives just invite and public. The
// two restricted rules need parents because save_join_rule fills their allow list from them.
std::vector<std::string> join_rule_options(const std::string& version, bool has_parents) {
  const auto n = room_version_number(version);
  std::vector<std::string> out{"invite"};
  if (n && *n >= 7) out.push_back("knock");
  if (has_parents && n && *n >= 9) out.push_back("restricted");
  if (has_parents && n && *n >= 10) out.push_back("knock_restricted");
  out.push_back("public");
  return out;
}

// The levels between the steps fall to the lower role: 75 is "Moderator", and 49 or a negative
// level is "Default".
std::string role_text(std::int64_t level) {
  if (level >= 100) return "Admin";
  if (level >= 50) return "Moderator";
  return "Default";
}

// An override wins even when it is lower than the room's default. The fallback is the one for
// state events, so a message type must not be asked for here; event_level_text tells the kinds
// apart.
std::int64_t state_level(const RoomPowerLevelsInfo& levels, const std::string& event_type) {
  if (auto it = levels.events.find(event_type); it != levels.events.end()) return it->second;
  return levels.state_default;
}

namespace {
struct BuiltInPermission {
  const char* type;
  const char* label;
  EventPermissionKind kind;
};
// The order here is the order of the rows on the Permissions page. The kind picks the room default
// shown for a type without an override, so a wrong kind would show the wrong level.
constexpr BuiltInPermission built_in_permissions[] = {
    {"m.room.message", "Send messages", EventPermissionKind::message},
    {"m.reaction", "Add reactions", EventPermissionKind::message},
    {"m.room.name", "Change room name", EventPermissionKind::state},
    {"m.room.topic", "Change room topic", EventPermissionKind::state},
    {"m.room.avatar", "Change room picture", EventPermissionKind::state},
    {"m.room.pinned_events", "Pin messages", EventPermissionKind::state},
    {"m.space.child", "Manage space channels", EventPermissionKind::state},
    {"org.matrix.msc3401.call.member", "Join calls", EventPermissionKind::state},
    {"m.room.power_levels", "Manage permissions", EventPermissionKind::state},
};
}  // namespace

EventPermissionLabel event_permission_label(const std::string& event_type) {
  for (const BuiltInPermission& p : built_in_permissions)
    if (event_type == p.type) return {p.label, p.kind};
  // A type outside the table, the empty one included, comes back as its own label.
  return {event_type, EventPermissionKind::other};
}

// Built on the first call and the same vector from then on. build_permissions relies on that: it
// compares an iterator from one call with the end() of another, which would be invalid if the list
// were returned by value.
const std::vector<std::string>& built_in_event_permissions() {
  static const std::vector<std::string> types = [] {
    std::vector<std::string> out;
    for (const BuiltInPermission& p : built_in_permissions) out.emplace_back(p.type);
    return out;
  }();
  return types;
}

// With events_default 0, state_default 50 and no overrides, "m.reaction" gives "0", "m.room.topic"
// gives "50" and a type outside the table gives an empty text, so the editor suggests no level for
// it.
std::string event_level_text(const RoomPowerLevelsInfo& levels, const std::string& event_type) {
  if (auto it = levels.events.find(event_type); it != levels.events.end()) return std::to_string(it->second);
  switch (event_permission_label(event_type).kind) {
    case EventPermissionKind::message: return std::to_string(levels.events_default);
    case EventPermissionKind::state: return std::to_string(levels.state_default);
    case EventPermissionKind::other: break;
  }
  return {};
}

ControlAvailability needs_level(std::int64_t own, std::int64_t needed) { return needs_power_level(own, needed); }

std::vector<MemberSummary> shown_members(const std::vector<MemberSummary>& members, const std::vector<MemberSummary>& banned,
                                         MemberMembership filter, const std::string& query) {
  const bool banned_view = filter == MemberMembership::Banned;
  // Prepared once before the loop; member_matches_query is handed the query already trimmed and
  // lower-cased.
  const std::string q = unicode_lower(QString::fromStdString(query).trimmed().toStdString());
  std::vector<MemberSummary> out;
  for (const MemberSummary& m : banned_view ? banned : members) {
    // The banned list is a list of its own and is taken whole, while the known members hold
    // several memberships and have to be sorted out here.
    if (!banned_view && m.membership != filter) continue;
    if (!member_matches_query(m, q)) continue;
    out.push_back(m);
  }
  return out;
}

}  // namespace room_settings

namespace {

using namespace room_settings;

std::string first_character(const std::string& name) {
  const QString s = QString::fromStdString(name);
  if (s.isEmpty()) return "?";
  // QString holds UTF-16, where a character such as an emoji takes two units. Taking only the
  // first would cut the pair in half and give invalid text.
  const int length = s.at(0).isHighSurrogate() && s.size() > 1 ? 2 : 1;
  return s.left(length).toStdString();
}

std::string filter_label(MemberMembership filter) {
  switch (filter) {
    case MemberMembership::Joined: return "Joined";
    case MemberMembership::Invited: return "Invited";
    case MemberMembership::Banned: return "Banned";
  }
  // Reached only by a value outside the enumerators; the label then reads as the filter the
  // overlay opens with.
  return "Joined";
}

// Needs s.is_space to be set already, since the titles and descriptions choose their wording by
// it.
void build_general(const RootState& root, const RoomSummary& room, RoomSettingsSnapshot& s) {
  const RoomSettingsState& st = root.room_settings;
  const std::int64_t own = room.own_power_level;
  const RoomPowerLevelsInfo& pl = room.power_levels;
  const bool space = s.is_space;
  s.overview_title = space ? "Space overview" : "Room overview";
  s.overview_line = room.id + " \u00B7 version " + room.room_version + " \u00B7 " + room.membership;
  s.current_name = "Current name: " + room.name;
  s.current_topic = "Current topic: " + (room.topic.empty() ? std::string("(none)") : room.topic);
  // The picture is chosen, cropped and uploaded in the picture editor.
  s.picture_upload = needs_level(own, state_level(pl, "m.room.avatar"));
  // Whether the button is shown and whether it is enabled are separate: a room without a picture
  // has nothing to remove, whatever the user's level.
  s.picture_remove_shown = room.avatar_url.has_value();
  // Setting and removing the picture are the same state event, so they share one level; the
  // upload's value has to be worked out before this copy.
  s.picture_remove = s.picture_upload;
  s.name = needs_level(own, state_level(pl, "m.room.name"));
  s.topic = needs_level(own, state_level(pl, "m.room.topic"));
  s.access = needs_level(own, state_level(pl, "m.room.join_rules"));
  s.history = needs_level(own, state_level(pl, "m.room.history_visibility"));
  s.encryption = needs_level(own, state_level(pl, "m.room.encryption"));
  // Publishing the room asks for the level of its addresses.
  s.directory = needs_level(own, state_level(pl, "m.room.canonical_alias"));
  s.addresses = needs_level(own, state_level(pl, "m.room.canonical_alias"));
  s.upgrade = needs_level(own, state_level(pl, "m.room.tombstone"));
  s.access_title = space ? "Space Access" : "Room Access";
  s.access_description = space ? "Change how people can join the space." : "Change how people can join the room.";
  s.join_rule_label = join_rule_label(room.join_rule);
  // The options follow the version and the parents, not the current rule. A room whose rule is
  // "restricted" but which has no parents still shows that rule as its label, without offering it
  // as a choice.
  for (const std::string& rule : join_rule_options(room.room_version, !room.parents.empty()))
    s.join_rule_options.push_back({rule, join_rule_label(rule)});
  s.history_label = pickers::history_visibility_label(room.history_visibility);
  for (const auto& e : pickers::history_visibility_menu({"shared", "invited", "joined", "world_readable"}))
    s.history_options.push_back({e.value, e.label});
  s.encrypted = room.encrypted;
  s.directory_description = space ? "List the space in the public directory to make it discoverable."
                                   : "List the room in the public directory to make it discoverable.";
  s.directory_listed = st.directory_listed;
  // Marks the row that is the room's main address; without a canonical alias no row is marked.
  for (const std::string& a : room.addresses) s.address_rows.push_back({a, room.canonical_alias && *room.canonical_alias == a});
  s.upgrade_title = space ? "Upgrade Space" : "Upgrade Room";
  s.upgrade_text = "Current version: " + room.room_version + ". This action is irreversible.";
  // Shows the current version until one is picked. This is only a label: the confirmation looks at
  // upgrade_room_version itself and keeps its OK off while that is empty.
  s.upgrade_version_label = st.upgrade_room_version.value_or(room.room_version);
  for (const auto& e : pickers::upgrade_version_menu(st.upgrade_room_versions)) s.upgrade_versions.push_back({e.value, e.label});
  // An empty id stands for "no such room" in the snapshot, here and for the replacement.
  s.predecessor_room_id = room.predecessor_room_id.value_or("");
  s.replacement_room_id = room.tombstone_replacement_room_id.value_or("");
}

void build_members(const RootState& root, const RoomSummary& room, RoomSettingsSnapshot& s) {
  const RoomSettingsState& st = root.room_settings;
  const std::vector<MemberSummary>& members = members::known_members(room);
  // Counts the known members before the filter and the search, so the heading does not change
  // while the user types.
  s.members_heading = "Members \u2014 " + std::to_string(members.size());
  s.member_filter_label = filter_label(st.member_filter);
  // The filter travels as its enum number in text form, so a change of the enumerators' numbers
  // changes these values too.
  for (const auto& e : pickers::settings_member_filter_menu())
    s.member_filters.push_back({std::to_string(static_cast<int>(e.value)), e.label});
  const bool banned_view = st.member_filter == MemberMembership::Banned;
  // The banned list counts only for the room it was loaded for; until that load has succeeded, the
  // Banned view works on an empty list.
  const bool banned_here = st.banned_members_room == room.id;
  // A named empty vector lets the choice below yield a reference; a temporary in its place would
  // force a copy of the banned list.
  static const std::vector<MemberSummary> none;
  const auto shown = shown_members(members, banned_here ? st.banned_members : none, st.member_filter, st.texts.member_search);
  const std::int64_t own = room.own_power_level;
  // Changing a role means writing the power levels event, so it needs that event's level, while
  // kick and ban have fields of their own.
  const std::int64_t roles = state_level(room.power_levels, "m.room.power_levels");
  for (const MemberSummary& m : shown) {
    SettingsMemberRow row;
    row.user_id = m.user_id;
    row.name = m.name.empty() ? m.user_id : m.name;
    // Taken from m.name and not from row.name: a member without a name gets "?" and not the "@"
    // that opens the user id.
    row.initial = first_character(m.name);
    row.role = role_text(m.power_level);
    row.avatar = loaded_image(root, m.avatar_url);
    row.own = m.user_id == root.own_user_id;
    row.banned_view = banned_view;
    // The homeserver refuses a change to a member at or above the own level, so it is not offered.
    row.role_control = members::moderate(own, roles, m);
    row.kick = members::moderate(own, room.power_levels.kick, m);
    row.ban = members::moderate(own, room.power_levels.ban, m);
    row.unban = members::moderate(own, room.power_levels.ban, m);
    s.member_rows.push_back(std::move(row));
  }
  if (banned_view) {
    // The order matters: a running load hides an older error, and "No banned members" appears only
    // once a list for this room has arrived, not while its contents are still unknown.
    if (st.banned_members_loading) s.members_notice = "Loading banned members\u2026";
    else if (st.banned_members_error) s.members_notice = "Could not load banned members: " + plain_error_text(*st.banned_members_error);
    else if (banned_here && st.banned_members.empty()) s.members_notice = "No banned members";
  }
  s.invite = needs_level(own, room.power_levels.invite);
}

void build_permissions(const RootState& root, const RoomSummary& room, RoomSettingsSnapshot& s) {
  const RoomPowerLevelsInfo& pl = room.power_levels;
  struct Level {
    const char* label;
    std::int64_t value;
    InputName input;
    const char* id;
  };
  // Each row ties a level to its input field and to the end of its id, as in
  // "room-settings-power-kick". The order is the same as in the handlers' `level_inputs`.
  const Level levels[] = {{"Invite members", pl.invite, InputName::PowerInvite, "invite"},
                          {"Kick members", pl.kick, InputName::PowerKick, "kick"},
                          {"Ban members", pl.ban, InputName::PowerBan, "ban"},
                          {"Delete others' messages", pl.redact, InputName::PowerRedact, "redact"},
                          {"Send messages", pl.events_default, InputName::PowerEventsDefault, "events"},
                          {"Change room settings", pl.state_default, InputName::PowerStateDefault, "state"},
                          {"Default power level", pl.users_default, InputName::PowerUsersDefault, "users"}};
  for (const Level& l : levels)
    s.permission_rows.push_back({l.label, std::to_string(l.value), l.input, std::string("room-settings-power-") + l.id});
  const RoomSettingsState& st = root.room_settings;
  s.permissions_editing = st.permission_levels_editing;
  s.permissions_edit = needs_level(room.own_power_level, state_level(pl, "m.room.power_levels"));
  s.permissions_error = plain_error_text(st.permission_levels_error.value_or(""));

  const bool may_manage = s.permissions_edit.enabled;
  // The levels form, the override editor and a running override save exclude one another. While
  // one of them is active, both ways into editing are hidden, although permissions_edit still
  // tells that the user's level would do.
  const bool busy = st.permission_levels_editing || st.event_override_editing || st.event_permission_saving;
  s.may_manage_permissions = may_manage;
  s.levels_edit_shown = may_manage && !busy;
  s.may_edit_overrides = may_manage && !busy;
  // A copy, because the room's own types are added to it and the shared list must stay as it is.
  std::vector<std::string> types = built_in_event_permissions();
  // Overrides for types outside the table follow the built-in rows; the search keeps a built-in
  // type with an override from being listed twice.
  for (const auto& [type, level] : pl.events)
    if (std::ranges::find(built_in_event_permissions(), type) == built_in_event_permissions().end()) types.push_back(type);
  for (const std::string& type : types) {
    const EventPermissionLabel label = event_permission_label(type);
    EventPermissionRow row{type, label.label, {}, {}};
    if (auto it = pl.events.find(type); it != pl.events.end()) {
      row.value = std::to_string(it->second);
      row.caption = "Override";
    } else if (label.kind == EventPermissionKind::state) {
      // The caption tells where the level comes from: with state_default 50, a topic without an
      // override shows "50" and "Room settings default", and with an override of 50 it shows "50"
      // and "Override".
      row.value = std::to_string(pl.state_default);
      row.caption = "Room settings default";
    } else {
      // In this list only message types get here: a type outside the table is listed because it
      // has an override, and the first branch has taken it.
      row.value = std::to_string(pl.events_default);
      row.caption = "Message default";
    }
    s.event_permission_rows.push_back(std::move(row));
  }
  s.event_override_editing = st.event_override_editing;
  s.event_permission_saving = st.event_permission_saving;
  // Trimmed in the same way as in submit_event_permission, so the lookup uses the very type that
  // would be sent.
  const std::string typed_type = QString::fromStdString(st.texts.event_type).trimmed().toStdString();
  // Going back to the default is offered only when the typed type has an override to give up.
  s.inherit_shown = st.event_override_editing && pl.events.contains(typed_type);
  s.event_permission_error = plain_error_text(st.event_permission_error.value_or(""));
  s.event_permission_notice = st.event_permission_notice.value_or("");
}

void build_confirmation(const RootState& root, RoomSettingsSnapshot& s) {
  const auto& c = root.room_settings.confirmation;
  // With nothing pending, the snapshot's default confirmation stays as it is.
  if (!c) return;
  s.confirmation.open = true;
  switch (c->kind) {
    case SettingsConfirmation::Kind::kick:
    case SettingsConfirmation::Kind::ban: {
      auto text = members::moderation_confirmation_text(c->kind, c->display_name);
      s.confirmation.title = std::move(text.title);
      s.confirmation.text = std::move(text.text);
      break;
    }
    case SettingsConfirmation::Kind::encryption:
      s.confirmation.title = "Enable Encryption";
      s.confirmation.text = "Are you sure? Once enabled, encryption cannot be disabled.";
      break;
    case SettingsConfirmation::Kind::upgrade:
      s.confirmation.title = "Upgrade Room";
      s.confirmation.text = "This action is irreversible and will create a new room.";
      // confirm() applies the same condition and returns without a version, so the button and the
      // handler agree.
      if (!c->version) s.confirmation.ok = {false, "Choose a room version first"};
      break;
  }
}

}  // namespace

// The steps build on each other: is_space comes before build_general, and the list of tabs before
// the tab index and the title. With no room chosen, or one the room list no longer holds, the
// default snapshot is returned and nothing else is read.
RoomSettingsSnapshot build_room_settings_snapshot(const RootState& root) {
  RoomSettingsSnapshot s;
  if (!root.room_settings_room) return s;
  const RoomSummary* room = root.room_by_id(*root.room_settings_room);
  if (!room) return s;
  s.open = true;
  s.closing = is_layer_closing(root, "room-settings-overlay");
  s.room_id = room->id;
  s.room_name = room->name;
  s.is_space = room->kind == RoomKind::Space;
  s.subtitle = s.is_space ? "Space Settings" : "Room Settings";
  s.leave_label = s.is_space ? "Leave Space" : "Leave Room";
  s.tabs = {"General", "Members", "Permissions"};
  // The same choice as the sidebar's notification menu; a direct chat has none.
  if (room->kind != RoomKind::Direct) {
    s.tabs.push_back("Notifications");
    for (const notifications::LevelOption& o : notifications::level_options(*room))
      s.notification_modes.push_back({o.id, o.label, o.detail, o.selected});
    s.notification_saving = root.notifications.saving.contains(room->id);
    // Errors are kept by room id, so a failure in another room does not show up here.
    if (auto e = root.notifications.room_action_errors.find(room->id); e != root.notifications.room_action_errors.end())
      s.notification_error = plain_error_text(e->second);
  }
  // The stored tab can outlive the room it was chosen in. With 3 stored and a direct chat's three
  // tabs, min(3, 2) gives 2, the last tab, and the title's index below stays inside the list.
  s.tab = std::min<int>(root.room_settings.tab, static_cast<int>(s.tabs.size()) - 1);
  s.title = s.tabs[static_cast<std::size_t>(s.tab)];
  s.avatar = loaded_image(root, room->avatar_url);
  s.avatar_initial = first_character(room->name);
  build_general(root, *room, s);
  build_members(root, *room, s);
  build_permissions(root, *room, s);
  build_confirmation(root, s);
  return s;
}

}  // namespace tovren::ui

/*
 * Changes the room settings state in answer to the user and starts the requests that carry the
 * changes out. A handler that sends something takes the session and the shown room from target(),
 * checks the typed text, and gives u.start a job with copied values and a completion that writes
 * the outcome back into the state. Plain changes share start_change, while kick, ban, encryption
 * and upgrade wait in `confirmation` until confirm() runs them. Answers can come after the overlay
 * has moved on, so the apply_ functions compare the room id, and for banned members and event
 * overrides a generation number as well.
 */
#include "ui/notifications/notification_popup_builder.h"
#include "ui/notifications/notifications_handlers.h"
#include "ui/dialogs/room_settings/room_settings_handlers.h"

#include <QString>

#include <limits>
#include <utility>

#include "ui/window_avatars/avatar_cache.h"
#include "ui/dialogs/room_settings/room_settings_builder.h"
#include "ui/layers/layer_dismissal.h"
#include "ui/members/members_builder.h"
#include "ui/members/members_handlers.h"
#include "ui/app/text_inputs.h"
#include "ui/app/root_update.h"

namespace tovren::ui::room_settings {

namespace {

// The builder asks for the closing state of the same layer name; the two must stay equal, or the
// exit would not show.
constexpr std::string_view layer = "room-settings-overlay";
// Equal to 2^53 - 1. It also keeps read_level from overflowing: ten times this plus 9 is about
// 9.0e16, far below the limit of a 64-bit integer.
constexpr std::int64_t max_level = 9007199254740991;  // the largest integer Matrix carries

// The fields emptied when the overlay opens. A new field has to be added here, or it would keep
// the text typed for an earlier room.
const InputName settings_inputs[] = {InputName::RoomName, InputName::RoomTopic, InputName::RoomAlias, InputName::SettingsMemberSearch, InputName::PowerInvite, InputName::PowerKick, InputName::PowerBan, InputName::PowerRedact, InputName::PowerEventsDefault, InputName::PowerStateDefault, InputName::PowerUsersDefault, InputName::RoomInvite, InputName::EventType, InputName::EventLevel};
// This order is repeated in `level_texts`, in the values of start_permission_levels_edit, and in
// the labels and the PermissionLevels of submit_permission_levels. They are matched by index
// alone, so a level added or moved in one place must be changed in all of them.
const InputName level_inputs[] = {InputName::PowerInvite, InputName::PowerKick, InputName::PowerBan, InputName::PowerRedact, InputName::PowerEventsDefault, InputName::PowerStateDefault, InputName::PowerUsersDefault};
// The texts of `level_inputs`, in their order.
std::string RoomSettingsTexts::* const level_texts[] = {
    &RoomSettingsTexts::invite_level,         &RoomSettingsTexts::kick_level,          &RoomSettingsTexts::ban_level,
    &RoomSettingsTexts::redact_level,         &RoomSettingsTexts::events_default_level, &RoomSettingsTexts::state_default_level,
    &RoomSettingsTexts::users_default_level};

// Goes through QString so that Unicode spaces at both ends go as well, not only the ASCII ones.
std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

RoomSettingsTexts& texts(RootUpdate& u) { return u.state.room_settings.texts; }

// Puts `text` into the field `name` and into its kept text.
void set_input(RootUpdate& u, InputName name, std::string& kept, std::string text) {
  // The field on screen and the kept text are separate, and the submit handlers read the kept one.
  // The request has to be built first, because the next line moves `text` away.
  u.request(effect::ReplaceInputText{name, QString::fromStdString(text)});
  kept = std::move(text);
}

// The choices and loaded lists that belong to the shown room; a newly shown room starts afresh.
void reset_room_choices(RoomSettingsState& st) {
  st.banned_members.clear();
  st.banned_members_room.reset();
  st.banned_members_loading = false;
  st.banned_members_error.reset();
  // Makes a load still on its way stale: its answer carries the older number and
  // apply_banned_members drops it.
  ++st.banned_members_generation;
  st.directory_listed = listing_unknown;
  st.upgrade_room_versions.clear();
  st.upgrade_room_version.reset();
  st.permission_levels_editing = false;
  st.permission_levels_error.reset();
  st.event_override_editing = false;
  st.event_permission_saving = false;
  st.event_permission_error.reset();
  st.event_permission_notice.reset();
  ++st.event_permission_generation;  // an override save still on its way is dropped
  st.confirmation.reset();
}

void load_details(RootUpdate& u, const std::string& room_id) {
  // Without a session nothing is loaded, and the listing stays unknown with no upgrade versions to
  // choose from.
  if (!u.state.session) return;
  u.start("room_settings_details",
          [session = u.state.session, room_id] { return port::load_room_settings_details(session, room_id); },
          [](RootUpdate& next, port::SettingsDetails&& d, std::uint64_t) { apply_settings_details(next, std::move(d)); });
}

// The session and the shown room, when both are there.
struct Target {
  // Holds copies, so a job made from it keeps its room even when the overlay shows another one by
  // the time it runs.
  SessionHandle session;
  std::string room_id;
};
// An empty result means there is nothing to act on; the handlers then return without a status
// text.
std::optional<Target> target(const RootUpdate& u) {
  if (!u.state.session || !u.state.room_settings_room) return std::nullopt;
  return Target{u.state.session, *u.state.room_settings_room};
}

void install_rooms(RootUpdate& u, std::optional<std::vector<RoomSummary>>& rooms) {
  // No list in the outcome means that the present one is kept, not that there are no rooms.
  if (!rooms) return;
  u.state.replace_room_list(std::move(*rooms));
  // Comes after the replacement, so the downloads are planned from the new list.
  avatar::schedule_avatar_downloads(u);
}

// Starts one settings change; its outcome writes the success sentence or the failure opening
// followed by the error, and installs the room list read after a success.
template <class Make>
void start_change(RootUpdate& u, std::string name, std::string progress, Make make, std::string success,
                  std::string failure) {
  // Written before the start, so the outcome's sentence comes after it and replaces it.
  u.state.status_text = std::move(progress);
  u.start(std::move(name), std::move(make),
          [success = std::move(success), failure = std::move(failure)](RootUpdate& next, port::SettingsChange&& out,
                                                                      std::uint64_t) {
            if (!out.changed) {
              // `failure` is put directly in front of the error, which is why the callers' texts
              // end in ": ".
              next.state.status_text = failure + out.changed.error().full_text();
              return;
            }
            install_rooms(next, out.rooms);
            next.state.status_text = success;
          });
}

}  // namespace

void open_room_settings(RootUpdate& u, const std::string& room_id) {
  // An exit still running from an earlier close is called off first, so it cannot take away the
  // overlay that is being opened.
  cancel_layer_close(u.state, layer);
  u.state.sidebar.room_menu_id.reset();
  u.state.sidebar.header_menu_open = false;
  u.state.room_settings_room = room_id;
  u.state.layers.room_settings = true;
  RoomSettingsState& st = u.state.room_settings;
  st.tab = tab_general;
  st.member_filter = MemberMembership::Joined;
  reset_room_choices(st);
  // Both halves are needed: this empties the kept texts, and the requests below empty the fields
  // on screen. With one alone, a handler could send a text the user does not see.
  st.texts = {};
  for (InputName name : settings_inputs) u.request(effect::ReplaceInputText{name, {}});
  load_details(u, room_id);
}

// Only starts the dismissal. The shown room is not cleared here, so the builder can go on drawing
// it while `closing` is set.
void close_room_settings(RootUpdate& u) { dismiss_popup_layer(u, layer); }

// The tab after Permissions, offered for every room but a direct chat.
constexpr int tab_notifications = tab_permissions + 1;

void choose_tab(RootUpdate& u, int tab) {
  // Checked before the cast below, which would turn a number such as -1 into 255.
  if (!u.state.room_settings_room || tab < 0 || tab > tab_notifications) return;
  const RoomSummary* room = u.state.room_by_id(*u.state.room_settings_room);
  // The Notifications tab needs a listed room that is no direct chat; the other tabs can be chosen
  // even when the room is not in the list.
  if (tab == tab_notifications && (!room || room->kind == RoomKind::Direct)) return;
  u.state.room_settings.tab = static_cast<std::uint8_t>(tab);
}

// Switches an open overlay to another room without reopening it: the tab stays, while the choices
// tied to the old room are dropped and the details loaded anew. Asking for the room already shown
// does nothing, so an edit in progress survives it.
void show_room_in_settings(RootUpdate& u, const std::string& room_id) {
  if (!u.state.room_settings_room || room_id.empty() || *u.state.room_settings_room == room_id) return;
  u.state.room_settings_room = room_id;
  reset_room_choices(u.state.room_settings);
  load_details(u, room_id);
}

void leave_shown_room(RootUpdate& u) {
  if (!u.state.room_settings_room) return;
  // Copied, because the reset below destroys the stored id while the request still needs it.
  const std::string room_id = *u.state.room_settings_room;
  // The overlay goes at once, whatever the leave gives.
  u.state.room_settings_room.reset();
  // The layer is taken down directly and not through dismiss_popup_layer, as close_room_settings
  // does.
  u.state.layers.room_settings = false;
  u.request(effect::LeaveRoom{room_id});
}

void save_room_name(RootUpdate& u) {
  auto t = target(u);
  if (!t) return;
  // "  Team  " is sent as "Team"; a name of spaces only counts as empty and sends nothing.
  const std::string name = trimmed(texts(u).name);
  if (name.empty()) {
    u.state.status_text = "Enter a name first";
    return;
  }
  start_change(u, "save_room_name", "Updating name...",
               [t = *t, name] { return port::save_room_name(t.session, t.room_id, name); }, "Name updated",
               "Could not update name: ");
}

void save_room_topic(RootUpdate& u) {
  auto t = target(u);
  if (!t) return;
  const std::string topic = trimmed(texts(u).topic);
  // An empty topic is refused like an empty name, so this handler cannot be used to clear the
  // topic.
  if (topic.empty()) {
    u.state.status_text = "Enter a topic first";
    return;
  }
  start_change(u, "save_room_topic", "Updating topic...",
               [t = *t, topic] { return port::save_room_topic(t.session, t.room_id, topic); }, "Topic updated",
               "Could not update topic: ");
}

void remove_room_picture(RootUpdate& u) {
  auto t = target(u);
  if (!t) return;
  start_change(u, "remove_room_picture", "Removing room picture...",
               [t = *t] { return port::remove_room_picture(t.session, t.room_id); }, "Room picture removed",
               "Could not remove room picture: ");
}

void choose_notification_mode(RootUpdate& u, int index) {
  if (!u.state.room_settings_room) return;
  const RoomSummary* room = u.state.room_by_id(*u.state.room_settings_room);
  if (!room) return;
  // The index refers to the rows the builder made from the same level_options call. The list is
  // built again here, so the range check below guards against an index that no longer fits.
  const auto options = notifications::level_options(*room);
  if (index < 0 || static_cast<std::size_t>(index) >= options.size()) return;
  notifications::set_room_notification_mode(u, room->id, options[static_cast<std::size_t>(index)].choice);
}

void add_room_address(RootUpdate& u) {
  auto t = target(u);
  if (!t) return;
  // Only trimmed and checked for being empty; the address goes to the port function as it was
  // typed.
  const std::string address = trimmed(texts(u).address);
  if (address.empty()) {
    u.state.status_text = "Enter an address first";
    return;
  }
  start_change(u, "add_room_address", "Adding room address...",
               [t = *t, address] { return port::add_room_address(t.session, t.room_id, address); }, "Room address added",
               "Could not add address: ");
}

void remove_room_address(RootUpdate& u, const std::string& address) {
  auto t = target(u);
  if (!t) return;
  start_change(u, "remove_room_address", "Removing room address...",
               [t = *t, address] { return port::remove_room_address(t.session, t.room_id, address); },
               "Room address removed", "Could not remove address: ");
}

void set_main_room_address(RootUpdate& u, const std::string& address) {
  auto t = target(u);
  if (!t) return;
  start_change(u, "set_main_room_address", "Updating main address...",
               [t = *t, address] { return port::set_main_room_address(t.session, t.room_id, address); },
               "Main address updated", "Could not update main address: ");
}

void save_join_rule(RootUpdate& u, const std::string& rule) {
  auto t = target(u);
  if (!t) return;
  const RoomSummary* room = u.state.room_by_id(t->room_id);
  if (!room) return;
  std::vector<std::string> allow;
  // These two rules admit members of the listed rooms, so they carry the room's parent spaces. Any
  // other rule is sent with an empty list.
  if (rule == "restricted" || rule == "knock_restricted") allow = room->parents;
  start_change(u, "save_join_rule", "Updating room access...",
               [t = *t, rule, allow] { return port::save_join_rule(t.session, t.room_id, rule, allow); },
               "Room access updated", "Could not update room access: ");
}

void save_history_visibility(RootUpdate& u, const std::string& value) {
  auto t = target(u);
  if (!t) return;
  start_change(u, "save_history_visibility", "Updating history visibility...",
               [t = *t, value] { return port::save_history_visibility(t.session, t.room_id, value); },
               "History visibility updated", "Could not update history visibility: ");
}

void set_directory_listing(RootUpdate& u) {
  auto t = target(u);
  if (!t) return;
  // The button is a toggle. Only a room known to be listed is taken off; an unknown listing counts
  // as not listed, so the request then is to list it.
  const bool listed = u.state.room_settings.directory_listed != room_settings::listed;
  u.state.status_text = "Updating directory listing...";
  u.start("set_directory_listing", [t = *t, listed] { return port::set_directory_listing(t.session, t.room_id, listed); },
          [listed](RootUpdate& next, port::SettingsChange&& out, std::uint64_t) {
            // Does not use start_change, because the outcome also has to record which way the
            // listing went.
            apply_directory_listing_result(next, std::move(out), listed);
          });
}

void choose_upgrade_version(RootUpdate& u, const std::string& version) {
  if (!u.state.room_settings_room) return;
  // Only remembers the choice. Nothing is sent until ask_upgrade has copied it into a confirmation
  // and confirm() has run.
  u.state.room_settings.upgrade_room_version = version;
}

void ask_enable_encryption(RootUpdate& u) {
  if (!u.state.room_settings_room) return;
  // The question keeps the room it was asked about, and confirm() uses that id and not the one
  // shown at that time.
  u.state.room_settings.confirmation = SettingsConfirmation{SettingsConfirmation::Kind::encryption, *u.state.room_settings_room};
}

void ask_upgrade(RootUpdate& u) {
  if (!u.state.room_settings_room) return;
  SettingsConfirmation c{SettingsConfirmation::Kind::upgrade, *u.state.room_settings_room};
  // Copied when the question is asked, so a later choice does not change a pending one. It may be
  // empty; then OK stays off.
  c.version = u.state.room_settings.upgrade_room_version;
  u.state.room_settings.confirmation = std::move(c);
}

namespace {
void ask_about_member(RootUpdate& u, SettingsConfirmation::Kind kind, const std::string& user_id) {
  if (!u.state.room_settings_room) return;
  const RoomSummary* room = u.state.room_by_id(*u.state.room_settings_room);
  // The name is settled now, for the dialog's text; a room missing from the list leaves the plain
  // user id.
  std::string name = room ? members::member_name_or_id(*room, user_id) : user_id;
  u.state.room_settings.confirmation = SettingsConfirmation{kind, *u.state.room_settings_room, user_id, std::move(name)};
}
}  // namespace

void ask_kick(RootUpdate& u, const std::string& user_id) { ask_about_member(u, SettingsConfirmation::Kind::kick, user_id); }
void ask_ban(RootUpdate& u, const std::string& user_id) { ask_about_member(u, SettingsConfirmation::Kind::ban, user_id); }

void cancel_confirmation(RootUpdate& u) { u.state.room_settings.confirmation.reset(); }

void confirm(RootUpdate& u) {
  auto& pending = u.state.room_settings.confirmation;
  if (!pending) return;
  // A copy, since `pending` refers to the state that is cleared before the action starts.
  const SettingsConfirmation c = *pending;
  if (c.kind == SettingsConfirmation::Kind::upgrade && !c.version) return;  // OK stays off until a version is chosen
  // Cleared before anything is started: the dialog closes even without a session, and a second
  // confirm finds nothing pending and cannot repeat the action.
  pending.reset();
  if (!u.state.session) return;
  const SessionHandle session = u.state.session;
  switch (c.kind) {
    case SettingsConfirmation::Kind::kick:
      members::act_on_member(u, c.room_id, port::MemberAction::kick, c.user_id);
      break;
    case SettingsConfirmation::Kind::ban:
      members::act_on_member(u, c.room_id, port::MemberAction::ban, c.user_id);
      break;
    case SettingsConfirmation::Kind::encryption:
      start_change(u, "enable_room_encryption", "Enabling encryption...",
                   [session, room_id = c.room_id] { return port::enable_room_encryption(session, room_id); },
                   "Encryption enabled", "Could not enable encryption: ");
      break;
    case SettingsConfirmation::Kind::upgrade:
      u.state.status_text = "Upgrading room...";
      // `version` has a value here, as the check at the top has returned for an upgrade without
      // one.
      u.start("upgrade_room", [session, room_id = c.room_id, version = *c.version] {
                return port::upgrade_room(session, room_id, version);
              },
              [](RootUpdate& next, port::UpgradeOutcome&& out, std::uint64_t) { apply_upgrade_result(next, std::move(out)); });
      break;
  }
}

void set_member_filter(RootUpdate& u, MemberMembership filter) {
  RoomSettingsState& st = u.state.room_settings;
  st.member_filter = filter;
  // The other filters work on members the room already holds. Banned members are loaded each time
  // this filter is chosen, even when it is already the current one.
  if (filter != MemberMembership::Banned) return;
  auto t = target(u);
  if (!t) return;
  st.banned_members_loading = true;
  st.banned_members_error.reset();
  // Choosing Banned twice gives, say, 5 and then 6. The answer marked 5 no longer matches and is
  // dropped, so a slow first load cannot overwrite the second.
  const std::uint64_t generation = ++st.banned_members_generation;
  u.start("banned_members", [t = *t, generation] { return port::load_banned_members(t.session, t.room_id, generation); },
          [](RootUpdate& next, port::BannedMembers&& banned, std::uint64_t generation) {
            apply_banned_members(next, std::move(banned), generation);
          });
}

void unban_member(RootUpdate& u, const std::string& user_id) {
  auto t = target(u);
  if (!t) return;
  // Goes out directly, whereas kick and ban ask for a confirmation first.
  members::act_on_member(u, t->room_id, port::MemberAction::unban, user_id);
}

void submit_room_invite(RootUpdate& u) {
  auto t = target(u);
  if (!t) return;
  const std::string user_id = trimmed(texts(u).invite);
  if (user_id.empty()) {
    u.state.status_text = "Enter a Matrix user ID first";
    return;
  }
  members::act_on_member(u, t->room_id, port::MemberAction::invite, user_id);
}

// The level is passed on without a range check here, and the outcome goes through the same
// members:: function as other member changes do.
void set_member_power_level(RootUpdate& u, const std::string& user_id, std::int64_t level) {
  auto t = target(u);
  if (!t) return;
  u.state.status_text = "Updating permissions for " + user_id + "...";
  u.start("member_power_level",
          [t = *t, user_id, level] { return port::set_member_power_level(t.session, t.room_id, user_id, level); },
          [](RootUpdate& next, port::MemberChange&& out, std::uint64_t) {
            members::apply_member_result(next, std::move(out), "Member permissions updated", "Permission update failed: ");
          });
}

void start_permission_levels_edit(RootUpdate& u) {
  if (!u.state.room_settings_room) return;
  const RoomSummary* room = u.state.room_by_id(*u.state.room_settings_room);
  if (!room) return;
  const RoomPowerLevelsInfo& pl = room->power_levels;
  // In the order of `level_inputs`; the loop below pairs them by index.
  const std::int64_t values[] = {pl.invite, pl.kick, pl.ban, pl.redact, pl.events_default, pl.state_default, pl.users_default};
  // The form starts from the current levels, so an untouched field sends the level it already had,
  // and one the user empties means "keep".
  for (std::size_t i = 0; i < std::size(level_inputs); ++i) set_input(u, level_inputs[i], texts(u).*level_texts[i], std::to_string(values[i]));
  u.state.room_settings.permission_levels_editing = true;
  u.state.room_settings.permission_levels_error.reset();
}

void cancel_permission_levels_edit(RootUpdate& u) {
  // The typed texts stay behind; the next start overwrites them with the room's levels.
  u.state.room_settings.permission_levels_editing = false;
  u.state.room_settings.permission_levels_error.reset();
}

// Sets `value` only when it returns `number`. " +50 " gives 50 and "-10" gives -10; "" and "   "
// are `empty`; "-", "5.5" and "1 000" are `invalid`. Keeping empty apart from invalid lets the
// levels form read an empty field as "no change".
LevelText read_level(const std::string& text, std::int64_t& value) {
  const std::string t = trimmed(text);
  if (t.empty()) return LevelText::empty;
  std::size_t i = 0;
  bool negative = false;
  if (t[0] == '+' || t[0] == '-') {
    negative = t[0] == '-';
    i = 1;
  }
  // A sign with nothing after it; without this check the loop would not run and "-" would be read
  // as 0.
  if (i == t.size()) return LevelText::invalid;
  std::int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return LevelText::invalid;
    v = v * 10 + (t[i] - '0');
    // Tested after each digit, so `v` cannot grow past the limit by more than one step, and the
    // same bound holds for negative numbers.
    if (v > max_level) return LevelText::invalid;
  }
  value = negative ? -v : v;
  return LevelText::number;
}

void submit_permission_levels(RootUpdate& u) {
  auto t = target(u);
  if (!t) return;
  static const char* const labels[] = {"Invite members", "Kick members",         "Ban members",        "Delete others' messages",
                                       "Send messages",  "Change room settings", "Default power level"};
  std::optional<std::int64_t> levels[7];
  for (std::size_t i = 0; i < std::size(level_inputs); ++i) {
    std::int64_t value = 0;
    switch (read_level(texts(u).*level_texts[i], value)) {
      // The entry stays nullopt, which marks this level as not to be changed.
      case LevelText::empty: break;
      case LevelText::number: levels[i] = value; break;
      case LevelText::invalid:
        // A typo must not pass as "unchanged": nothing is sent.
        u.state.room_settings.permission_levels_error =
            std::string(labels[i]) + ": enter a whole number, or leave it empty to keep the level";
        return;
    }
  }
  // The form closes when the request starts, not when it succeeds. A later failure is therefore
  // told in status_text and not in permission_levels_error.
  u.state.room_settings.permission_levels_error.reset();
  u.state.room_settings.permission_levels_editing = false;
  // Filled by position: the entries must follow the field order of PermissionLevels as well as
  // `level_inputs`.
  const port::PermissionLevels changes{levels[0], levels[1], levels[2], levels[3], levels[4], levels[5], levels[6]};
  start_change(u, "permission_levels", "Updating permission levels...",
               [t = *t, changes] { return port::apply_permission_levels(t.session, t.room_id, changes); },
               "Permission levels updated", "Could not update permission levels: ");
}

namespace {
// The settings room as the room list holds it, when the user may change its permissions.
const RoomSummary* managed_settings_room(const RootState& s) {
  if (!s.room_settings_room) return nullptr;
  const RoomSummary* room = s.room_by_id(*s.room_settings_room);
  // The level is looked up as for any state event: the override of m.room.power_levels if there is
  // one, else state_default. An own level equal to it is enough.
  if (!room || room->own_power_level < state_level(room->power_levels, "m.room.power_levels")) return nullptr;
  return room;
}
}  // namespace

void edit_event_permission_override(RootUpdate& u, const std::string& event_type) {
  RoomSettingsState& st = u.state.room_settings;
  // One edit at a time, the same condition the builder uses to hide the button; the override
  // editor itself may be open, and is then filled with the new type.
  if (st.event_permission_saving || st.permission_levels_editing) return;
  const RoomSummary* room = managed_settings_room(u.state);
  if (!room) return;
  set_input(u, InputName::EventType, texts(u).event_type, event_type);
  // Starts with the level in force for the type. For a type outside the table without an override
  // the field is empty, and the user has to enter a level.
  set_input(u, InputName::EventLevel, texts(u).event_level, event_level_text(room->power_levels, event_type));
  st.event_override_editing = true;
  st.event_permission_error.reset();
  st.event_permission_notice.reset();
  u.focus("event-permission-type");
}

void cancel_event_override(RootUpdate& u) {
  RoomSettingsState& st = u.state.room_settings;
  st.event_override_editing = false;
  st.event_permission_saving = false;
  st.event_permission_error.reset();
  st.event_permission_notice.reset();
  // A save already sent is not recalled, but its answer no longer matches and leaves the page
  // unchanged. That is why `saving` can be cleared above without waiting for it.
  ++st.event_permission_generation;
}

std::optional<std::int64_t> read_override_level(const std::string& text) {
  std::int64_t value = 0;
  // Empty is refused here together with invalid: one override has no "unchanged", and going back
  // to the default is asked for separately.
  if (read_level(text, value) != LevelText::number) return std::nullopt;
  return value;
}

bool valid_event_type(const std::string& event_type) {
  if (event_type.empty()) return false;
  // QChar::isSpace covers the Unicode White_Space set (U+0085, U+00A0, U+2000..U+200A, U+3000 ...).
  for (QChar c : QString::fromStdString(event_type))
    if (c.isSpace()) return false;
  return true;
}

// With `use_default` the level stays nullopt, which asks for the override to be removed, and the
// level field is not even read. Otherwise the level is checked before the type, so with both wrong
// the user first sees the message about the level.
void submit_event_permission(RootUpdate& u, bool use_default) {
  RoomSettingsState& st = u.state.room_settings;
  if (st.event_permission_saving || !st.event_override_editing) return;
  auto t = target(u);
  // The right to manage is checked again, since the room's levels may have changed while the
  // editor was open.
  if (!t || !managed_settings_room(u.state)) return;
  const std::string event_type = trimmed(texts(u).event_type);
  std::optional<std::int64_t> level;
  if (!use_default) {
    level = read_override_level(texts(u).event_level);
    if (!level) {
      st.event_permission_error = "Enter a whole-number power level.";
      return;
    }
  }
  if (!valid_event_type(event_type)) {
    st.event_permission_error = "Enter an event type without spaces.";
    return;
  }
  st.event_permission_saving = true;
  st.event_permission_error.reset();
  st.event_permission_notice.reset();
  // The number is taken as it is, not raised: a cancel or a change of room raises it, and the
  // `saving` flag keeps a second save from starting beside this one.
  const std::uint64_t generation = st.event_permission_generation;
  u.start("event_permission",
          [t = *t, event_type, level, generation] {
            return port::set_event_permission(t.session, t.room_id, event_type, level, generation);
          },
          [](RootUpdate& next, port::EventPermissionChange&& out, std::uint64_t generation) {
            apply_event_permission_result(next, std::move(out), generation);
          });
}

void apply_event_permission_result(RootUpdate& u, port::EventPermissionChange out, std::uint64_t generation) {
  RoomSettingsState& st = u.state.room_settings;
  // Another room's settings, or a reopened or cancelled editor, leave the late outcome unseen.
  if (u.state.room_settings_room != out.room_id || st.event_permission_generation != generation) return;
  // Cleared for both outcomes. After a failure the editor stays open with its texts, so the user
  // can try again.
  st.event_permission_saving = false;
  if (!out.changed) {
    st.event_permission_error = "Could not update permission: " + out.changed.error().full_text();
    return;
  }
  // The page shows what was saved at once, and no list read before the sync knows of this save (or
  // of an earlier one) takes it away again.
  record_saved_event_levels(st.saved_event_levels, out.room_id, std::move(out.events_before), out.events_after);
  if (out.rooms) {
    install_rooms(u, out.rooms);
  } else {
    // Without a new list, the saved overrides are written into the room already held.
    // `events_after` was handed over above without a move because it is still needed here.
    for (RoomSummary& room : u.state.rooms)
      if (room.id == out.room_id) room.power_levels.events = out.events_after;
  }
  st.event_override_editing = false;
  // No level in the outcome means the override was removed, hence the sentence about the room
  // default.
  st.event_permission_notice = out.level ? "Permission updated for " + out.event_type + "."
                                         : out.event_type + " now uses the room default.";
}

void apply_directory_listing_result(RootUpdate& u, port::SettingsChange out, bool listed) {
  // A failure leaves the listing as it was known before; only the status text changes.
  if (!out.changed) {
    u.state.status_text = "Could not update directory listing: " + out.changed.error().full_text();
    return;
  }
  // Another room's settings keep their own listing.
  if (u.state.room_settings_room == out.room_id) u.state.room_settings.directory_listed = listed ? room_settings::listed : not_listed;
  u.state.status_text = "Directory listing updated";
}

void apply_settings_details(RootUpdate& u, port::SettingsDetails details) {
  if (u.state.room_settings_room != details.room_id) return;  // the overlay shows another room by now
  u.state.room_settings.directory_listed = details.directory_listed;
  u.state.room_settings.upgrade_room_versions = std::move(details.room_versions);
}

void apply_banned_members(RootUpdate& u, port::BannedMembers banned, std::uint64_t generation) {
  RoomSettingsState& st = u.state.room_settings;
  // Both have to match: the room the overlay shows and the latest load. A dropped answer does not
  // touch the loading flag, which belongs to the newer load.
  if (u.state.room_settings_room != banned.room_id || st.banned_members_generation != generation) return;
  st.banned_members_loading = false;
  if (!banned.members) {
    // The room mark is not set here, so a first load that fails shows its error and not an empty
    // list.
    st.banned_members_error = banned.members.error().full_text();
    return;
  }
  st.banned_members = std::move(*banned.members);
  // Marks whose list this is. The builder shows the members, or says that there are none, only
  // when this equals the shown room.
  st.banned_members_room = banned.room_id;
}

void apply_upgrade_result(RootUpdate& u, port::UpgradeOutcome out) {
  // Comes before the check of the outcome, so a room list that arrives with a failed upgrade is
  // used too.
  install_rooms(u, out.rooms);
  if (!out.replacement) {
    u.state.status_text = "Could not upgrade room: " + out.replacement.error().full_text();
    return;
  }
  u.state.status_text = "Room upgraded";
  // Only an overlay that still shows the upgraded room follows it.
  if (u.state.room_settings_room != out.room_id) return;
  // From here on the settings act on the new room. The choices made for the old one, the picked
  // version among them, are cleared before the new room's details are loaded.
  u.state.room_settings_room = *out.replacement;
  u.state.room_settings.tab = tab_general;
  reset_room_choices(u.state.room_settings);
  load_details(u, *out.replacement);
}


}  // namespace tovren::ui::room_settings

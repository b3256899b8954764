/*
 * Turns the channel sidebar's events into changes of the root state, effect requests and session
 * tasks. Menu and quick-action choices arrive as element ids; they are looked up in entry lists
 * built anew from the current state and acted on only when offered and enabled. Slow work is split
 * in two: a starter such as leave_room captures the session and the ids by value and starts a
 * task, and the matching apply_ function receives the outcome with a new RootUpdate. The apply
 * step therefore works on the state as it stands on arrival, which may differ from the state at
 * the click.
 */
#include "ui/sidebar/sidebar_handlers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStringList>

#include <algorithm>

#include "ui/dialogs/room_settings/room_settings_handlers.h"
#include "ui/dialogs/space/space_dialog_handlers.h"
#include "ui/join/join_handlers.h"
#include "ui/navigation/space_hierarchy_load.h"
#include "ui/navigation/conversation_navigation.h"
#include "ui/notifications/notifications_handlers.h"
#include "ui/panes/mentions_inbox.h"
#include "ui/app/room_rules.h"
#include "ui/session_start/startup_load.h"
#include "ui/app/root_update.h"
#include "ui/search/search_handlers.h"
#include "ui/session_port/room_actions.h"
#include "ui/sidebar/sidebar_builder.h"
#include "ui/sidebar/sidebar_menus.h"
#include "ui/timeline/room_switch.h"

namespace tovren::ui::sidebar {

namespace {
QString q(const std::string& text) { return QString::fromStdString(text); }

void put_on_clipboard(RootUpdate& u, const std::string& text) {
  u.request(effect::CopyText{q(text)});
}

// The task holds its own copies of the session handle and the id, so later changes of the state do
// not reach it. Without a session nothing starts, and the status text and clipboard stay as they
// were.
void start_room_permalink(RootUpdate& u, const std::string& room_id) {
  if (!u.state.session) return;
  u.start("room_permalink", [session = u.state.session, room_id] { return port::room_permalink(session, room_id); },
          [](RootUpdate& next, Result<std::string>&& link, std::uint64_t) { apply_room_permalink(next, std::move(link)); });
}

// After a leave the room that took the left one's place in the scope is selected (the last one
// when the left room was last); a selection that is still in the list stays. A voice channel that
// comes up so is shown, its call neither joined nor left.
void select_again_after_leave(RootUpdate& u, const std::optional<std::string>& selected, std::size_t position) {
  RootState& state = u.state;
  // The lookup runs on the list after the leave, so the caller must install that list first. A
  // selected room that is still there keeps its messages.
  if (!selected || state.room_by_id(*selected)) return;
  // The messages belong to a room that is gone, so they are emptied even when the scope has no
  // other room to show.
  state.timeline.replace_messages({});
  ScopeIndex index(state);
  std::vector<std::size_t> in_scope;
  for (std::size_t i = 0; i < state.rooms.size(); ++i)
    if (index.in_scope(state.scope, state.rooms[i])) in_scope.push_back(i);
  // An empty scope must end here: size() - 1 below would wrap round and the index would be out of
  // range.
  if (in_scope.empty()) {
    state.selected_room_id.reset();
    return;
  }
  // With A, B and C at positions 0, 1 and 2, leaving B keeps position 1, which is now C. Leaving C
  // gives position 2, cut to 1, which is B.
  navigation::show_room_at(u, in_scope[std::min(position, in_scope.size() - 1)]);
}

// The selected room's position among the rooms of the current scope.
std::size_t scope_position(const RootState& state, const std::string& room_id) {
  // Counts the scope's rooms that stand before room_id in list order: with A, X and B, where X is
  // outside the scope, B has position 1. An id that is not in the list gives the count of all
  // rooms in scope, which select_again_after_leave cuts to the last one.
  ScopeIndex index(state);
  std::size_t position = 0;
  for (const RoomSummary& room : state.rooms) {
    if (room.id == room_id) break;
    if (index.in_scope(state.scope, room)) ++position;
  }
  return position;
}
}  // namespace

void open_room(RootUpdate& u, const std::string& room_id) {
  // room_index maps an id to the room's place in state.rooms, and navigation selects by that
  // place.
  auto found = u.state.room_index.find(room_id);
  if (found != u.state.room_index.end()) navigation::select_room_at(u, found->second);
}

void open_room_by_id(RootUpdate& u, const std::string& room_id) {
  if (u.state.room_by_id(room_id)) {
    // The preview is dropped before the joined room opens, so that the two are not current
    // together.
    u.state.previewed_room_id.reset();
    open_room(u, room_id);
    return;
  }
  // The list has no room to select, so the id itself is kept as the preview; selected_room_id is
  // not touched.
  u.state.previewed_room_id = room_id;
  u.state.main_view = MainView::Conversation;
}

void open_hierarchy_room(RootUpdate& u, const std::string& room_id) {
  // Outside a space there is no hierarchy to open from, so an event that arrives after the scope
  // has changed is dropped.
  if (u.state.scope.kind != NavigationScope::Kind::Space) return;
  open_room_by_id(u, room_id);
}

bool choose_quick_action(RootUpdate& u, const std::string& action_id) {
  const RootState& state = u.state;
  // Null outside a space, and also when the space is not in the room list; in both cases the right
  // to manage children counts as missing.
  const RoomSummary* space = state.scope.kind == NavigationScope::Kind::Space ? state.room_by_id(state.scope.space_id) : nullptr;
  // Built again from the present state, so a click on a button drawn before the scope, the
  // permission or the session changed finds no enabled action and returns false.
  const auto actions = quick_actions_for(state.scope, space && space->can_manage_space_children, state.session != nullptr);
  auto chosen = std::ranges::find(actions, action_id, &SidebarAction::id);
  if (chosen == actions.end() || !chosen->availability.enabled) return false;
  // Each offered id needs a branch of its own here: one added to quick_actions_for alone would end
  // in the last else and return false.
  if (action_id == "home-join-address") join::open_join_dialog(u);
  else if (action_id == "home-search-messages") search::open_search_all_rooms(u, true);
  else if (action_id == "home-create-room") space_dialog::open_create_room_dialog(u, std::nullopt);
  else if (action_id == "direct-create-chat") space_dialog::open_space_dialog(u, space_dialog::start_chat);
  else if (action_id == "space-create-room") space_dialog::open_create_room_dialog(u, state.scope.space_id);
  else if (action_id == "space-add-existing-room") space_dialog::open_add_existing_room(u, state.scope.space_id);
  else return false;
  return true;
}

void toggle_header_menu(RootUpdate& u) { u.state.sidebar.header_menu_open = !u.state.sidebar.header_menu_open; }

void toggle_room_menu(RootUpdate& u, const std::string& room_id) {
  // A single optional id holds the open menu, so at most one row has one. With A's menu open,
  // toggling A closes it, while toggling B moves it to B.
  auto& menu = u.state.sidebar.room_menu_id;
  if (menu == room_id) menu.reset();
  else menu = room_id;
}

void mark_all_read(RootUpdate& u) { notifications::mark_scope_read(u); }

void copy_link_from_header(RootUpdate& u, const std::string& room_id) {
  u.state.sidebar.header_menu_open = false;
  // The request goes out with or without a session; only the permalink task depends on one.
  u.request(effect::RoomRequest{effect::RoomAction::CopyLink, q(room_id), {}});
  start_room_permalink(u, room_id);
}

void copy_link_from_room_menu(RootUpdate& u, const std::string& room_id) {
  u.state.sidebar.room_menu_id.reset();
  u.request(effect::RoomRequest{effect::RoomAction::CopyLink, q(room_id), {}});
  // A room the user has not joined is unknown to the session: its link is its id, routed through
  // the servers its space names for it (the own server, as for a known room, when it names none).
  if (const SpaceRoomSummary* entry = unjoined_space_text_room(u.state, room_id)) {
    if (!u.state.session) return;
    // A copy, because the own server may be added below and the cached hierarchy entry must stay
    // as it is.
    std::vector<std::string> via = entry->via;
    const std::string& own = u.state.own_user_id;
    // Everything after the first colon is taken as the server, so a port is kept: "@a:host:8448"
    // gives "host:8448". An own id without a colon leaves the list empty.
    if (via.empty() && own.find(':') != std::string::npos) via.push_back(own.substr(own.find(':') + 1));
    // The link is made from the id and the servers at once, without a task, and goes through the
    // same apply step, so status text and clipboard behave as for a joined room.
    apply_room_permalink(u, port::room_id_permalink(room_id, via));
    return;
  }
  start_room_permalink(u, room_id);
}

void apply_room_permalink(RootUpdate& u, Result<std::string> link) {
  // On failure the clipboard keeps what it held and only the status text tells of it.
  if (!link) {
    u.state.status_text = "Could not copy room link: " + link.error().full_text();
    return;
  }
  put_on_clipboard(u, *link);
  u.state.status_text = "Link copied";
}

void copy_room_id(RootUpdate& u, const std::string& room_id) {
  u.state.sidebar.room_menu_id.reset();
  u.state.status_text = "Room ID copied";
  put_on_clipboard(u, room_id);
}

void open_notification_settings(RootUpdate& u, const std::string& room_id) {
  u.state.sidebar.room_menu_id.reset();
  u.state.sidebar.notification_popup_room = room_id;
}

void leave_room(RootUpdate& u, const std::string& room_id) {
  const RoomSummary* room = u.state.room_by_id(room_id);
  if (!room) return;  // already gone from the list
  u.state.sidebar.room_menu_id.reset();
  // Both menus lead here, so both are closed, whichever one the leave came from.
  u.state.sidebar.header_menu_open = false;
  // The name is read now, while the room is still in the list; apply_leave_result may take it out.
  u.state.status_text = "Leaving " + room_display_name(u.state, *room) + "...";
  u.request(effect::RoomRequest{effect::RoomAction::Leave, q(room_id), {}});
  if (!u.state.session) return;
  u.start("leave_room", [session = u.state.session, room_id] { return port::leave_room(session, room_id); },
          [](RootUpdate& next, port::LeaveOutcome&& out, std::uint64_t) { apply_leave_result(next, std::move(out)); });
}

void apply_leave_result(RootUpdate& u, port::LeaveOutcome out) {
  RootState& state = u.state;
  // Selection and position are read from the old list, before replace_room_list: afterwards the
  // left room could not be found and its place would be lost.
  const std::optional<std::string> selected = state.selected_room_id;
  const std::size_t position = selected ? scope_position(state, *selected) : 0;
  // The outcome may bring no list; then the current one is copied, and the erase below is what
  // takes the room out.
  std::vector<RoomSummary> rooms = out.rooms ? std::move(*out.rooms) : state.rooms;
  // The store may not have seen the leave's sync yet; the server's answer is what counts.
  if (out.left) std::erase_if(rooms, [&](const RoomSummary& r) { return r.id == out.room_id; });
  // Installed after a failed leave too: nothing was erased then, but a list that came with the
  // outcome is still taken over.
  state.replace_room_list(std::move(rooms));
  if (state.sidebar.room_menu_id && !state.room_by_id(*state.sidebar.room_menu_id)) state.sidebar.room_menu_id.reset();
  // When the space of the scope is gone from the list, the scope goes back to the default one.
  // This must come before the reselection, which picks among the rooms of the current scope.
  if (state.scope.kind == NavigationScope::Kind::Space && !state.room_by_id(state.scope.space_id))
    state.scope = NavigationScope{};
  select_again_after_leave(u, selected, position);
  // Written after the reselection, so the leave's outcome is the text that stands.
  state.status_text = out.left ? std::string("Room left") : "Could not leave room: " + out.left.error().full_text();
  // The room that took the left one's place fills in without talking over the leave.
  if (out.left && state.selected_room_id != selected) state.timeline.quiet_fill_room = state.selected_room_id;
}

void leave_from_header(RootUpdate& u, const std::string& room_id) {
  // Closed here as well, because leave_room returns before closing it when the room is no longer
  // in the list.
  u.state.sidebar.header_menu_open = false;
  leave_room(u, room_id);
}

void remove_from_space(RootUpdate& u, const std::string& room_id, const std::string& space_id) {
  // Checked before anything else, so without a session the menu stays open, the status is
  // unchanged and no request goes out.
  if (!u.state.session) return;
  u.state.sidebar.room_menu_id.reset();
  u.state.status_text = "Removing room from space...";
  u.request(effect::RoomRequest{effect::RoomAction::RemoveFromSpace, q(room_id), q(space_id)});
  u.start("remove_room_from_space",
          [session = u.state.session, space_id, room_id] { return port::remove_room_from_space(session, space_id, room_id); },
          [](RootUpdate& next, port::RemovalOutcome&& out, std::uint64_t) { apply_removal_result(next, std::move(out)); });
}

void apply_removal_result(RootUpdate& u, port::RemovalOutcome out) {
  RootState& state = u.state;
  // A failed removal changes nothing but the status text; the local links are cut only after the
  // server operation succeeded.
  if (!out.removed) {
    state.status_text = "Could not remove room from space: " + out.removed.error().full_text();
    return;
  }
  // Space and room name each other, in children and in parents, so both ends are cut. An end that
  // is not in the room list is skipped. The rooms are edited in place, which keeps the positions
  // in room_index valid.
  auto drop = [](std::vector<std::string>& ids, const std::string& id) { std::erase(ids, id); };
  if (auto found = state.room_index.find(out.space_id); found != state.room_index.end())
    drop(state.rooms[found->second].children, out.room_id);
  if (auto found = state.room_index.find(out.room_id); found != state.room_index.end())
    drop(state.rooms[found->second].parents, out.space_id);
  // The space's cached hierarchy lists it no more either (a room not joined has its row from there).
  if (auto cached = state.space_hierarchies.find(out.space_id); cached != state.space_hierarchies.end())
    std::erase_if(cached->second, [&](const SpaceRoomSummary& entry) { return entry.room_id == out.room_id; });
  state.status_text = "Room removed from space";
}

bool choose_room_menu_entry(RootUpdate& u, const std::string& room_id, const std::string& entry_id) {
  // An entry counts only for the row whose menu is open, so a choice that arrives after the menu
  // closed or moved to another row is refused.
  if (u.state.sidebar.room_menu_id != room_id) return false;
  // Built from the current state, so an offered removal means that the scope is a space the user
  // manages, and scope.space_id below names it.
  const auto entries = room_menu_for(u.state, room_id);
  auto chosen = std::ranges::find(entries, entry_id, &MenuEntry::id);
  if (chosen == entries.end() || !chosen->availability.enabled) return false;
  // Every id in the list starts with the row's element id, so the cut stays inside the string: for
  // room "!a:b" the prefix "room-!a:b" has 9 characters, and "room-!a:b-leave" leaves "-leave".
  // Cutting by length also works for room ids that contain dashes.
  const std::string suffix = entry_id.substr(room_element_id(room_id).size());
  if (suffix == room_menu_copy_link) copy_link_from_room_menu(u, room_id);
  else if (suffix == room_menu_copy_id) copy_room_id(u, room_id);
  else if (suffix == room_menu_notifications) open_notification_settings(u, room_id);
  else if (suffix == room_menu_settings) room_settings::open_room_settings(u, room_id);
  else if (suffix == room_menu_remove_space) remove_from_space(u, room_id, u.state.scope.space_id);
  else if (suffix == room_menu_leave) leave_room(u, room_id);
  else return false;
  return true;
}

bool choose_scope_menu_entry(RootUpdate& u, const std::string& entry_id) {
  if (!u.state.sidebar.header_menu_open) return false;
  const auto entries = scope_menu_entries(u.state.scope, u.state.session != nullptr);
  auto chosen = std::ranges::find(entries, entry_id, &MenuEntry::id);
  if (chosen == entries.end() || !chosen->availability.enabled) return false;
  // Copied, so the id stays valid in the called handler even if the scope changes meanwhile.
  // Outside a space only the mark-read entry is offered, so the branches that use the id run in a
  // space.
  const std::string space_id = u.state.scope.space_id;
  if (entry_id == "sidebar-scope-mark-read") mark_all_read(u);
  else if (entry_id == "sidebar-space-search") search_messages(u, space_id);
  else if (entry_id == "sidebar-scope-invite") space_dialog::open_space_invite_dialog(u, space_id);
  else if (entry_id == "sidebar-scope-copy-link") copy_link_from_header(u, space_id);
  else if (entry_id == "sidebar-scope-settings") room_settings::open_room_settings(u, space_id);
  else if (entry_id == "sidebar-scope-leave") leave_from_header(u, space_id);
  else return false;
  return true;
}

void show_invitations(RootUpdate& u) { navigation::show_invites(u); }
void show_mentions(RootUpdate& u) { panes::show_mentions_inbox(u); }

void search_messages(RootUpdate& u, const std::string& room_id) {
  u.state.sidebar.header_menu_open = false;
  search::open_search_for_room(u, room_id.empty() ? std::nullopt : std::optional<std::string>(room_id));
}

void refresh_space(RootUpdate& u, const std::string& space_id) {
  // The space travels in the second id field, as in a removal, and the room id stays empty. An
  // empty space id still sends this request but loads no hierarchy.
  u.request(effect::RoomRequest{effect::RoomAction::RefreshSpace, {}, q(space_id)});
  // Retry loads again at once, whenever the last load started; one already running is not doubled.
  if (!space_id.empty()) refresh_space_hierarchy(u, space_id, true);
}

void reload_rooms(RootUpdate& u) {
  if (u.state.session) start_loading_cached_rooms(u);
}

}  // namespace tovren::ui::sidebar

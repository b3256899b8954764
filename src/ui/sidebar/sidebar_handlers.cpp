#include "ui/sidebar/sidebar_handlers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStringList>

#include "ui/notifications/notifications_handlers.h"
#include "ui/root/room_rules.h"
#include "ui/root/session_startup.h"
#include "ui/root/tovren.h"

namespace tovren::ui::sidebar {

namespace {
QString q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

void select_room_at(RootUpdate& u, std::size_t index) {
  RootState& state = u.state;
  if (index >= state.rooms.size()) return;
  RoomSummary& room = state.rooms[index];
  state.selected_room_id = room.id;
  state.main_view = MainView::Conversation;
  // Read at once as the user sees it; the receipt follows once the room's messages are shown.
  notifications::LocalRoomMarks& marks = state.notifications.marks;
  notifications::apply_local_read_mark(marks, room, false, room.latest_activity, marks.activity_of(room.id));
  if (auto page = state.timeline.local_pages.find(room.id); page != state.timeline.local_pages.end())
    state.timeline.replace_messages(page->second);
}

void open_room(RootUpdate& u, const std::string& room_id) {
  auto found = u.state.room_index.find(room_id);
  if (found != u.state.room_index.end()) select_room_at(u, found->second);
}

void open_room_by_id(RootUpdate& u, const std::string& room_id) {
  if (u.state.room_by_id(room_id)) {
    u.state.previewed_room_id.reset();
    open_room(u, room_id);
    return;
  }
  u.state.previewed_room_id = room_id;
  u.state.main_view = MainView::Conversation;
}

void toggle_header_menu(RootUpdate& u) { u.state.sidebar.header_menu_open = !u.state.sidebar.header_menu_open; }

void toggle_room_menu(RootUpdate& u, const std::string& room_id) {
  auto& menu = u.state.sidebar.room_menu_id;
  if (menu == room_id) menu.reset();
  else menu = room_id;
}

void mark_all_read(RootUpdate& u) { notifications::mark_scope_read(u); }

void copy_link_from_header(RootUpdate& u, const std::string& room_id) {
  u.state.sidebar.header_menu_open = false;
  u.effect([room = q(room_id)](Tovren& t) { emit t.roomLinkCopyRequested(room); });
}

void copy_link_from_room_menu(RootUpdate& u, const std::string& room_id) {
  u.state.sidebar.room_menu_id.reset();
  u.effect([room = q(room_id)](Tovren& t) { emit t.roomLinkCopyRequested(room); });
}

void copy_room_id(RootUpdate& u, const std::string& room_id) {
  u.state.sidebar.room_menu_id.reset();
  u.state.status_text = "Room ID copied";
  u.effect([room = q(room_id)](Tovren&) {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) app->clipboard()->setText(room);
  });
}

void open_notification_settings(RootUpdate& u, const std::string& room_id) {
  u.state.sidebar.room_menu_id.reset();
  u.state.sidebar.notification_popup_room = room_id;
}

void leave_room(RootUpdate& u, const std::string& room_id) {
  const RoomSummary* room = u.state.room_by_id(room_id);
  u.state.status_text = "Leaving " + (room ? room_display_name(u.state, *room) : room_id) + "...";
  u.effect([room = q(room_id)](Tovren& t) { emit t.leaveRoomRequested(room); });
}

void leave_from_header(RootUpdate& u, const std::string& room_id) {
  u.state.sidebar.header_menu_open = false;
  leave_room(u, room_id);
}

void remove_from_space(RootUpdate& u, const std::string& room_id, const std::string& space_id) {
  if (!u.state.session) return;
  u.state.sidebar.room_menu_id.reset();
  u.state.status_text = "Removing room from space...";
  u.effect([room = q(room_id), space = q(space_id)](Tovren& t) { emit t.removeFromSpaceRequested(room, space); });
}

void show_invitations(RootUpdate& u) { u.state.main_view = MainView::Invitations; }
void show_mentions(RootUpdate& u) { u.state.main_view = MainView::Mentions; }

void search_messages(RootUpdate& u, const std::string& room_id) {
  u.state.sidebar.header_menu_open = false;
  u.effect([room = q(room_id)](Tovren& t) { emit t.messageSearchRequested(room); });
}

void refresh_space(RootUpdate& u, const std::string& space_id) {
  u.effect([space = q(space_id)](Tovren& t) { emit t.spaceRefreshRequested(space); });
}

void reload_rooms(RootUpdate& u) {
  if (u.state.session) start_loading_cached_rooms(u);
}

}  // namespace tovren::ui::sidebar

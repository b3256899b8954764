/*
 * Applies the header's buttons to the root state. The pinned panel is closed by clearing its
 * room_id alone; its ids and cards stay behind, and the snapshot leaves them out.
 * take_changed_pins only resets the panel and returns the room, leaving the loading of cards to
 * its caller.
 */
#include "ui/room/room_handlers.h"

#include <QDesktopServices>
#include <QUrl>

#include "ui/call/call_handlers.h"
#include "ui/room/room_builder.h"
#include "ui/threads/threads_handlers.h"
#include "ui/search/search_handlers.h"
#include "ui/app/view_utilities.h"

namespace tovren::ui::room {

void start_room_call(RootUpdate& u) {
  const RoomSummary* room = u.state.selected_room();
  call::join_room_call(u, room ? room->id : std::string());
}

void toggle_member_list(RootUpdate& u) {
  // The member list and the message search share the side of the conversation; the header's
  // popovers close whichever way the list goes.
  search::close_search_panel(u);
  threads::close_thread_browser(u.state);
  u.state.room_header.pinned.room_id.reset();
  u.state.sidebar.notification_popup_room.reset();
  u.state.members.visible = !u.state.members.visible;
}

void toggle_channel_notifications(RootUpdate& u, const std::string& room_id) {
  threads::close_thread_browser(u.state);
  u.state.room_header.pinned.room_id.reset();
  // A reference, so the change below lands in the sidebar's state.
  std::optional<std::string>& popup = u.state.sidebar.notification_popup_room;
  if (popup == room_id) popup.reset();
  else popup = room_id;
}

void back_to_search_results(RootUpdate& u) {
  SearchPanelState& panel = u.state.search_panel;
  if (!panel.open) return;
  panel.result_opened = false;
  panel.full_view = true;
}

void close_pinned_messages(RootUpdate& u) {
  u.state.room_header.pinned.room_id.reset();
  u.focus("composer-input");
}

void open_pinned_message_link(RootUpdate& u, const std::string& link) {
  // Cleared before the link is checked, so the panel closes even when desktop_link yields no URL.
  u.state.room_header.pinned.room_id.reset();
  std::optional<QUrl> url = desktop_link(link);
  if (!url) return;
  u.request(effect::OpenLink{*url});
}

std::optional<std::string> take_changed_pins(RootState& state) {
  const RoomSummary* room = state.selected_room();
  if (!room || !state.session || !pinned_panel_is_stale(state.room_header.pinned, *room)) return std::nullopt;
  PinnedPanelState& panel = state.room_header.pinned;
  panel.event_ids.assign(room->pinned_events.rbegin(), room->pinned_events.rend());
  ++panel.reloads;
  // The cards start again from the first batch; a batch still being read is dropped.
  panel.cards.clear();
  // A batch requested under the old number no longer matches in apply_pinned_batch. Its outcome is
  // dropped, so `loading` has to be cleared here or the panel would go on showing a load.
  ++panel.generation;
  panel.loading = false;
  panel.error.reset();
  return room->id;
}

}  // namespace tovren::ui::room

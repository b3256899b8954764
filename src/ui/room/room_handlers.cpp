#include "ui/room/room_handlers.h"

#include <QDesktopServices>
#include <QUrl>

#include "ui/room/room_builder.h"
#include "ui/search/search_handlers.h"
#include "ui/app/view_utilities.h"

namespace tovren::ui::room {

void toggle_member_list(RootUpdate& u) {
  // The member list and the message search share the side of the conversation.
  search::close_search_panel(u);
  u.state.members.visible = !u.state.members.visible;
}

void open_pinned_message_link(RootUpdate& u, const std::string& link) {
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
  ++panel.generation;
  panel.loading = false;
  panel.error.reset();
  return room->id;
}

}  // namespace tovren::ui::room

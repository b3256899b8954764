#include "ui/room/room_builder.h"

#include <algorithm>

#include "ui/root/room_rules.h"

namespace tovren::ui {

RoomHeaderSnapshot build_room_header_snapshot(const RootState& root) {
  RoomHeaderSnapshot s;
  if (const RoomSummary* room = root.selected_room()) {
    s.title = room_display_name(root, *room);
    s.topic = room->topic;
    s.voice = effective_room_kind(root, *room) == RoomKind::Voice;
  }
  s.member_list_visible = root.members.visible;
  // The thread browser and the pinned-messages panel have no views yet.
  s.threads = not_available_yet("Threads");
  s.pins = not_available_yet("Pinned messages");
  return s;
}

bool pinned_panel_is_stale(const PinnedPanelState& panel, const RoomSummary& room) {
  if (!panel.room_id || *panel.room_id != room.id) return false;
  return !std::equal(panel.event_ids.begin(), panel.event_ids.end(), room.pinned_events.rbegin(), room.pinned_events.rend());
}

}  // namespace tovren::ui

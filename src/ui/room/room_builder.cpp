#include "ui/threads/threads_handlers.h"
#include "ui/room/room_builder.h"

#include <algorithm>

#include "records/display_names.h"
#include "ui/app/room_rules.h"

namespace tovren::ui {

RoomHeaderSnapshot build_room_header_snapshot(const RootState& root) {
  RoomHeaderSnapshot s;
  if (const RoomSummary* room = root.selected_room()) {
    s.title = room_display_name(root, *room);
    s.topic = shown_topic(room->topic);
    const RoomKind kind = effective_room_kind(root, *room);
    s.voice = kind == RoomKind::Voice;
    s.direct = kind == RoomKind::Direct;
    s.avatar = loaded_image(root, room->avatar_url);
  }
  s.member_list_visible = root.members.visible;
  // The pinned-messages panel needs a signed-in session; the thread browser also lists the sample
  // workspace's threads.
  s.threads = root.selected_room() && root.workspace_shown() ? ControlAvailability{} : not_available_yet("Threads");
  s.threads_open = threads::thread_browser_shown(root);
  s.pins = not_available_yet("Pinned messages");
  // Message actions: the pinned-messages panel of the shown room.
  if (const RoomSummary* room = root.selected_room(); room && root.session) {
    s.pins = ControlAvailability{};
    const PinnedPanelState& panel = root.room_header.pinned;
    s.pins_open = panel.room_id == room->id;
    if (s.pins_open) {
      s.pin_cards = panel.cards;
      for (const port::PinnedCard& card : panel.cards)
        s.pin_previews.push_back(card.message ? render_attachment_preview(root, *card.message) : std::nullopt);
      s.pin_count = panel.event_ids.size();
      s.pins_loading = panel.loading;
      s.pins_error = panel.error;
      s.may_unpin = room->message_permissions.pin;
      s.pins_room_id = room->id;
      const auto& pending = root.room_header.pending_pin_changes;
      s.pin_change_pending = std::any_of(pending.begin(), pending.end(), [&](const auto& c) { return c.first == room->id; });
    }
  }
  return s;
}

bool pinned_panel_is_stale(const PinnedPanelState& panel, const RoomSummary& room) {
  if (!panel.room_id || *panel.room_id != room.id) return false;
  return !std::equal(panel.event_ids.begin(), panel.event_ids.end(), room.pinned_events.rbegin(), room.pinned_events.rend());
}

}  // namespace tovren::ui

#include "ui/layers/room_details.h"

#include <algorithm>
#include <cctype>

#include "ui/layers/layer_dismissal.h"
#include "ui/app/room_rules.h"
#include "ui/app/root_update.h"

namespace tovren::ui {

namespace {
bool is_blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}
}  // namespace

RoomDetailsSnapshot build_room_details_snapshot(const RootState& root) {
  RoomDetailsSnapshot s;
  if (!root.overlays.room_details_room) return s;
  const RoomSummary* room = root.room_by_id(*root.overlays.room_details_room);
  if (!room) return s;  // the room left the list: nothing is drawn
  s.open = true;
  // The texts are drawn as plain text, so markup in them shows literally.
  s.name = room_display_name(root, *room);
  s.topic = is_blank(room->topic) ? "No description set." : room->topic;
  return s;
}

void open_room_details(RootUpdate& u, const std::string& room_id) {
  cancel_layer_close(u.state, "room-details-overlay");
  u.state.overlays.room_details_room = room_id;
}

}  // namespace tovren::ui

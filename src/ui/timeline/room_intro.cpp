/*
 * Decides whether the open conversation shows its opening block, and fills it in. Each early
 * return hands back a default RoomIntro, whose `shown` is false, so the fields count only once
 * every check has passed. Direct chats and channels then fill different fields.
 */
#include "ui/timeline/room_intro.h"

#include "ui/avatar/generated_avatar.h"
#include "ui/app/room_rules.h"
#include "ui/app/root_state.h"

namespace tovren::ui {

std::uint32_t room_intro_tile_colour(const std::string& key) { return avatar::person_avatar_colours(key).background; }

RoomIntro build_room_intro(const RootState& root) {
  RoomIntro intro;
  const RoomSummary* room = root.main_view == MainView::Conversation ? root.selected_room() : nullptr;
  if (!room) return intro;
  const TimelineState& t = root.timeline;
  const RoomKind kind = effective_room_kind(root, *room);
  // A token for older messages means that the start of the history is not loaded yet.
  if (kind == RoomKind::Voice || t.loading_room_id == room->id || t.older_page_token) return intro;
  // A history window's first row is the room's first message, but the conversation is not at its start.
  if (t.history_window && t.history_window->room_id == room->id) return intro;
  intro.shown = true;
  intro.direct = kind == RoomKind::Direct;
  const std::string name = intro.direct ? direct_partner_name(root, *room, nullptr) : room_display_name(root, *room);
  if (intro.direct) {
    const MemberSummary* other = nullptr;
    for (const MemberSummary& m : room->members) {
      // With the user's own id unknown, the first member is taken as the other one.
      if (root.own_user_id.empty() || m.user_id != root.own_user_id) {
        other = &m;
        break;
      }
    }
    intro.title = name;
    intro.text = "This is the beginning of your conversation with " + name + ".";
    intro.initial = avatar::name_initial(name);
    // Set even when a loaded picture is found below, so the initials tile is ready whenever there
    // is none.
    intro.tile_colour = room_intro_tile_colour(direct_partner_id(root, *room));
    if (other) {
      intro.user_id_line = other->user_id;
      intro.image = loaded_image(root, other->avatar_url);
    }
  } else {
    intro.title = "Welcome to #" + name + "!";
    intro.text = "This is the start of the #" + name + " channel.";
    // A level equal to the required one is enough: 50 against 50 shows the button.
    intro.show_edit = room->own_power_level >= room->power_levels.state_default;
  }
  return intro;
}

}  // namespace tovren::ui

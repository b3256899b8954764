/*
 * Notes the parts of the application state that the member list depends on, and later tells
 * whether the state still matches that note. The first function copies the values; the second
 * compares them in place against the live state. Both must cover the same fields: one that is
 * noted but not compared would let the list go stale when it changes.
 */
#include "ui/members/member_list_inputs.h"

#include "ui/members/members_builder.h"

namespace tovren::ui::members {

MemberListInputs member_list_inputs(const RootState& root) {
  MemberListInputs in;
  const MembersState& st = root.members;
  in.visible = member_panel_shown(root);
  // Without a selected room the id stays empty and the members and power levels keep their
  // defaults.
  if (const RoomSummary* room = root.selected_room()) {
    in.room_id = room->id;
    in.members = known_members(*room);
    in.own_power_level = room->own_power_level;
    in.power_levels = room->power_levels;
  }
  in.filter = st.filter;
  in.sort = st.sort;
  in.filter_room = st.filter_room;
  in.banned = st.banned;
  in.banned_room = st.banned_room;
  in.banned_loading = st.banned_loading;
  in.banned_error = st.banned_error;
  in.moderation = st.moderation;
  in.query = st.search_text;
  in.scope_switch = root.timeline.scope_switch;
  in.session = root.session;
  // Noted as a bare address to compare, without ownership, so putting another object in its place
  // counts as a change.
  in.image_cache = root.image_cache.get();
  in.loaded_images = root.loaded_images.get();
  in.own_user_id = root.own_user_id;
  in.own_typing_room = root.typing.own_typing_room;
  in.typing_members = root.typing.typing_members;
  in.typing_members_room = root.typing.typing_members_room;
  return in;
}

bool same_member_list_inputs(const MemberListInputs& in, const RootState& root) {
  const MembersState& st = root.members;
  const RoomSummary* room = root.selected_room();
  // Both sides must agree on whether a room is selected before the next test reads `*in.room_id`.
  // With no room on either side, the room's fields are skipped.
  if (in.visible != member_panel_shown(root) || in.room_id.has_value() != (room != nullptr)) return false;
  // The id and power levels come first, so a switch of room is found without walking the member
  // list, which is compared last.
  if (room && (*in.room_id != room->id || in.own_power_level != room->own_power_level || !(in.power_levels == room->power_levels) ||
               in.members != known_members(*room)))
    return false;
  return in.filter == st.filter && in.sort == st.sort && in.filter_room == st.filter_room && in.banned == st.banned &&
         in.banned_room == st.banned_room && in.banned_loading == st.banned_loading && in.banned_error == st.banned_error &&
         in.moderation == st.moderation && in.query == st.search_text && in.scope_switch == root.timeline.scope_switch &&
         in.session == root.session && in.image_cache == root.image_cache.get() && in.loaded_images == root.loaded_images.get() &&
         in.own_user_id == root.own_user_id && in.own_typing_room == root.typing.own_typing_room &&
         in.typing_members == root.typing.typing_members && in.typing_members_room == root.typing.typing_members_room;
}

}  // namespace tovren::ui::members

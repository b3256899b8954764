/*
 * Decides whether the room-list regions can be patched or must be built again. The state and the
 * call are condensed into a comparable record. A push may patch only when the previous push
 * covered every region and left an equal record behind. The room links pass through here as well,
 * so that an unchanged list keeps its address.
 */
#include "ui/root/room_region_refresh.h"

#include <utility>

namespace tovren::ui {

RoomRegionInputs room_region_inputs(const RootState& state, const CallSnapshot& call) {
  RoomRegionInputs in;
  in.room_list_generation = state.room_list_generation;
  in.room_count = state.rooms.size();
  in.scope = state.scope;
  in.main_view = state.main_view;
  in.selected_room_id = state.selected_room_id;
  in.previewed_room_id = state.previewed_room_id;
  in.keyboard_focus_id = state.keyboard_focus_id;
  in.room_menu_id = state.sidebar.room_menu_id;
  in.header_menu_open = state.sidebar.header_menu_open;
  // Id and label are joined, so a change to either one counts.
  if (state.rail.tooltip) in.rail_tooltip = state.rail.tooltip->item_id + '\n' + state.rail.tooltip->label;
  in.update_available = state.rail.update_available;
  // Only addresses are compared from here on for images and previews: a replaced container counts
  // as a change, an edit inside the same one does not.
  in.loaded_images = state.loaded_images.get();
  in.image_cache = state.image_cache.get();
  in.loaded_previews = state.link_previews.loaded_previews.get();
  in.workspace_shown = state.workspace_shown();
  in.own_user_id = state.own_user_id;
  in.call_phase = call.phase;
  in.call_room_id = call.call_room_id;
  in.text_percent = state.settings.appearance.text_percent;
  in.hierarchies = state.space_hierarchies.size();
  in.hierarchy_loads = state.navigation.hierarchy_loading.size();
  in.hierarchy_errors = state.navigation.hierarchy_errors.size();
  in.room_list_loaded = state.loops.startup.room_list_loaded;
  in.room_list_error = state.loops.startup.room_list_error;
  in.connection_status = state.loops.connection_status;
  return in;
}

void RoomRegionRefresh::begin(RootState& state, const CallSnapshot& call, bool all_regions) {
  // Taking the change leaves an empty one in the state, so no later push applies it twice.
  change_ = std::exchange(state.loops.room_change, {});
  built_this_push_ = false;
  RoomRegionInputs inputs = room_region_inputs(state, call);
  // Patches follow the regions as the previous push left them, so that push must have built or
  // patched every one of them from the state this step started from.
  patchable_ = all_regions && change_.patchable() && last_ && *last_ == inputs;
  // A partial push forgets the record, so the next full push finds none to match and builds
  // everything.
  if (all_regions) last_ = std::move(inputs);
  else last_.reset();
}

std::shared_ptr<const std::vector<RoomLink>> RoomRegionRefresh::built_room_links(
    std::shared_ptr<const std::vector<RoomLink>> links) {
  built_this_push_ = true;
  // The null checks must precede the comparison of contents, which reads both lists.
  if (!links || !links_ || links == links_ || *links != *links_) links_ = std::move(links);
  return links_;
}

}  // namespace tovren::ui

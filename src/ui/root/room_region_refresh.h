// The room-list regions' part of a push (the sidebar, the rail and the timeline's room links):
// after a refresh step whose change in the room list is known and keeps every room in its place,
// the sidebar takes row patches of the changed rooms, the rail is kept unless a count it shows
// changed (and then moved on by the change where it can be), and the timeline keeps its room links
// unless a name or address changed. Anything else (another kind of step, a room added, removed or
// moved, a space changed, a region left out of the previous push, any other input of these
// regions changed) builds them from the whole state.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "call/call_controller.h"
#include "ui/app/root_state.h"
#include "ui/timeline/timeline_snapshot.h"

namespace tovren::ui {

// What the three regions read besides the rooms' summaries, as far as a refresh could change it.
struct RoomRegionInputs {
  std::uint64_t room_list_generation = 0;
  std::size_t room_count = 0;
  NavigationScope scope;
  MainView main_view = MainView::Home;
  std::optional<std::string> selected_room_id;
  std::optional<std::string> previewed_room_id;
  std::optional<std::string> keyboard_focus_id;
  std::optional<std::string> room_menu_id;
  bool header_menu_open = false;
  std::optional<std::string> rail_tooltip;
  bool update_available = false;
  const void* loaded_images = nullptr;
  const void* image_cache = nullptr;
  const void* loaded_previews = nullptr;  // link previews made here
  bool workspace_shown = false;
  std::string own_user_id;
  CallPhase call_phase = CallPhase::Idle;
  std::optional<std::string> call_room_id;
  int text_percent = 0;
  std::size_t hierarchies = 0;
  std::size_t hierarchy_loads = 0;
  std::size_t hierarchy_errors = 0;
  bool room_list_loaded = false;
  std::optional<std::string> room_list_error;
  std::optional<ConnectionStatus> connection_status;

  bool operator==(const RoomRegionInputs&) const = default;
};

RoomRegionInputs room_region_inputs(const RootState& state, const CallSnapshot& call);

class RoomRegionRefresh {
 public:
  // Before the regions are pushed: takes the step's change out of the state. `all_regions` is
  // false when this push leaves some regions out (a thread pane's composer action runs).
  void begin(RootState& state, const CallSnapshot& call, bool all_regions);

  // The sidebar takes row patches of `changed_rooms()`.
  bool patch_sidebar() const { return patchable_; }
  // The rail shows nothing that changed.
  bool keep_rail() const { return patchable_ && !change_.rail_counts; }
  const std::vector<std::string>& changed_rooms() const { return change_.rooms; }
  // The step's change, while the regions may be patched.
  const RoomListChange& change() const { return change_; }
  // The room links the timeline showed, while they still hold (null: to be built); once this push
  // built them, the list it built.
  std::shared_ptr<const std::vector<RoomLink>> room_links() const {
    return built_this_push_ || (patchable_ && !change_.links) ? links_ : nullptr;
  }
  // The room links the timeline shows, whether or not they still hold (null before the first push).
  std::shared_ptr<const std::vector<RoomLink>> shown_room_links() const { return links_; }
  // Takes the list this push built and returns the one to show: the shown list when they are
  // equal, so that the views, which keep their snapshot when it is equal, hold the list this
  // compares by address from then on.
  std::shared_ptr<const std::vector<RoomLink>> built_room_links(std::shared_ptr<const std::vector<RoomLink>> links);

 private:
  RoomListChange change_;
  std::optional<RoomRegionInputs> last_;  // of the previous push, when it pushed every region
  bool patchable_ = false;
  bool built_this_push_ = false;
  std::shared_ptr<const std::vector<RoomLink>> links_;
};

}  // namespace tovren::ui

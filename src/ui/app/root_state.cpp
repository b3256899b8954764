#include "ui/app/root_state.h"

#include "ui/app/saved_event_levels.h"
#include "ui/app/local_room_marks.h"
#include "ui/session_port/timeline_pages.h"

#include <atomic>
#include <unordered_set>

namespace tovren::ui {

ThreadPaneState new_thread_pane_state() {
  static std::uint64_t last_generation = 0;  // UI thread only
  ThreadPaneState pane;
  pane.pane_generation = ++last_generation;
  return pane;
}

std::uint64_t next_scope_stamp() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

std::optional<std::size_t> RootState::selected_index() const {
  if (!selected_room_id) return std::nullopt;
  auto found = room_index.find(*selected_room_id);
  if (found == room_index.end() || found->second >= rooms.size()) return std::nullopt;
  return found->second;
}

const RoomSummary* RootState::selected_room() const {
  auto index = selected_index();
  return index ? &rooms[*index] : nullptr;
}

const RoomSummary* RootState::room_by_id(const std::string& id) const {
  auto found = room_index.find(id);
  return found == room_index.end() ? nullptr : &rooms[found->second];
}

void RootState::replace_room_list(std::vector<RoomSummary> next) {
  ::tovren::ui::notifications::reapply_local_read_marks(notifications.marks, next, {});
  ::tovren::ui::room_settings::keep_saved_event_levels(room_settings.saved_event_levels, next);
  std::unordered_map<std::string, std::size_t> listed;
  for (std::size_t i = 0; i < next.size(); ++i) listed.emplace(next[i].id, i);
  // What is kept of the conversations of rooms the list no longer holds (left, here or on another
  // device) goes with them: nothing opens them from the list again, and a room joined again reads
  // its first page anew.
  std::unordered_set<std::string> gone;
  for (const RoomSummary& room : rooms)
    if (!listed.contains(room.id)) gone.insert(room.id);
  std::erase_if(timeline.timeline_cache, [&](const auto& kept) { return !listed.contains(kept.first); });
  forget_left_room_timelines(gone);
  rooms = std::move(next);
  ++room_list_generation;
  room_index = std::move(listed);
}

}  // namespace tovren::ui

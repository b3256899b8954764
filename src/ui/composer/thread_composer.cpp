#include "ui/composer/thread_composer.h"

#include <utility>

#include "ui/root/root_update.h"

namespace tovren::ui::composer {

std::string thread_conversation_key(const std::string& room_id, const std::optional<std::string>& thread_root) {
  if (!thread_root) return room_id;
  std::string key = room_id;
  key.push_back('\0');
  key += *thread_root;
  return key;
}

void swap_thread_composer(RootState& state) {
  std::swap(state.reply_target, state.timeline.thread_pane.reply_target);
  std::swap(state.timeline.drafts.conversation, state.composer.thread_draft_key);
}

bool with_thread_composer(RootUpdate& u, const std::function<void(RootUpdate&)>& action) {
  RootState& state = u.state;
  // The pane's action marker is the thread of the composer in the main slot.
  if (state.timeline.thread_pane.action_marker) {
    action(u);
    return true;
  }
  const RoomSummary* room = state.selected_room();
  const std::optional<std::string> thread_root = state.timeline.thread_pane.thread_root;
  if (!room || !thread_root || !state.composer.thread_input_ready) return false;
  state.composer.thread_draft_key = thread_conversation_key(room->id, thread_root);
  swap_thread_composer(state);
  state.timeline.thread_pane.action_marker = thread_root;
  action(u);
  state.timeline.thread_pane.action_marker.reset();
  swap_thread_composer(state);
  return true;
}

}  // namespace tovren::ui::composer

#include "ui/composer/composer_drafts.h"

namespace tovren::ui::composer {

std::optional<std::string> keep_active_draft(ComposerDrafts& drafts, const std::string& composer_text) {
  if (!drafts.conversation) return std::nullopt;
  if (composer_text.empty()) drafts.by_room.erase(*drafts.conversation);
  else drafts.by_room[*drafts.conversation] = composer_text;
  if (drafts.store) drafts.store->set_draft_body(*drafts.conversation, composer_text);
  return drafts.conversation;
}

ComposerFollow follow_selection(RootState& state, const std::string& composer_text) {
  ComposerDrafts& drafts = state.timeline.drafts;
  const RoomSummary* room = state.selected_room();
  std::optional<std::string> next = room ? std::optional(room->id) : std::nullopt;
  ComposerFollow follow;
  follow.stored_conversation = drafts.conversation;
  if (next == drafts.conversation) return follow;
  keep_active_draft(drafts, composer_text);
  std::string shown;
  if (next) {
    if (auto found = drafts.by_room.find(*next); found != drafts.by_room.end()) shown = found->second;
  }
  follow.shown_draft = std::move(shown);
  drafts.conversation = std::move(next);
  state.room_header.pinned.room_id.reset();
  state.timeline.emoji_picker_target.reset();
  return follow;
}

}  // namespace tovren::ui::composer

namespace tovren::ui::composer {

void take_drafts_store(ComposerDrafts& drafts, std::shared_ptr<DraftStore> store) {
  // Text typed before the store arrived wins over the saved draft of the same room.
  for (auto& [room, body] : store->draft_bodies()) drafts.by_room.try_emplace(room, body);
  for (const auto& [room, body] : drafts.by_room) store->set_draft_body(room, body);
  drafts.store = std::move(store);
  drafts.error.reset();
}

}  // namespace tovren::ui::composer

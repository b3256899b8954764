#include "ui/composer/composer_drafts.h"

#include "ui/app/timeline_rows.h"

namespace tovren::ui::composer {

namespace {

// A copy of the store's draft under the key; an empty one when it has none.
ComposerDraft stored_draft(const DraftStore& store, const std::string& key) {
  return store.with_state([&](const DraftArchive& archive) {
    auto found = archive.drafts.find(key);
    return found == archive.drafts.end() ? ComposerDraft{} : found->second;
  });
}

}  // namespace

ChatMessage reply_record(const RootState& state, const ReplyTarget& target) {
  const ChatMessage* replied = find_timeline_message(state, target.event_id);
  if (replied) return *replied;
  ChatMessage reply;
  reply.event_id = target.event_id;
  reply.sender = target.sender;
  reply.body = target.body;
  return reply;
}

ReplyTarget reply_target_of(const ChatMessage& reply) { return ReplyTarget{reply.event_id, reply.sender, reply.body}; }

std::optional<std::string> keep_active_draft(RootState& state, const std::string& composer_text) {
  ComposerDrafts& drafts = state.timeline.drafts;
  if (!drafts.conversation) return std::nullopt;
  const std::string& key = *drafts.conversation;
  std::optional<ChatMessage> reply;
  if (state.reply_target) {
    // The reply kept before stays whole when its row has since left the loaded page.
    auto kept = drafts.by_room.find(key);
    if (kept != drafts.by_room.end() && kept->second.reply && kept->second.reply->event_id == state.reply_target->event_id)
      reply = kept->second.reply;
    else
      reply = reply_record(state, *state.reply_target);
  }
  ComposerDraft draft{.body = composer_text, .attachments = {}, .reply = reply, .thread_root = std::nullopt};
  if (draft.empty()) drafts.by_room.erase(key);
  else drafts.by_room[key] = draft;
  if (drafts.store) {
    // The store's draft keeps its attachments; its text and reply are the composer's.
    ComposerDraft stored = stored_draft(*drafts.store, key);
    stored.body = composer_text;
    stored.reply = std::move(reply);
    set_composer_draft(*drafts.store, key, std::move(stored));
  }
  return drafts.conversation;
}

ComposerFollow follow_selection(RootState& state, const std::string& composer_text) {
  ComposerDrafts& drafts = state.timeline.drafts;
  const RoomSummary* room = state.selected_room();
  std::optional<std::string> next = room ? std::optional(room->id) : std::nullopt;
  ComposerFollow follow;
  follow.stored_conversation = drafts.conversation;
  if (next == drafts.conversation) return follow;
  keep_active_draft(state, composer_text);
  std::string shown;
  state.reply_target.reset();
  if (next) {
    if (auto found = drafts.by_room.find(*next); found != drafts.by_room.end()) {
      shown = found->second.body;
      if (found->second.reply) state.reply_target = reply_target_of(*found->second.reply);
    }
  }
  follow.shown_draft = std::move(shown);
  drafts.conversation = std::move(next);
  state.room_header.pinned.room_id.reset();
  state.timeline.emoji_picker_target.reset();
  return follow;
}

void take_drafts_store(ComposerDrafts& drafts, std::shared_ptr<DraftStore> store) {
  // Text typed before the store arrived wins over the saved draft of the same conversation. Saved
  // thread drafts (their keys hold a NUL) stay in the store until the pane shows their thread.
  for (auto& [key, saved] : snapshot_drafts(*store).drafts) {
    if (key.find('\0') != std::string::npos) continue;
    ComposerDraft kept{.body = saved.body, .attachments = {}, .reply = saved.reply, .thread_root = std::nullopt};
    if (!kept.empty()) drafts.by_room.try_emplace(key, std::move(kept));
  }
  for (const auto& [room, kept] : drafts.by_room) {
    ComposerDraft stored = stored_draft(*store, room);
    stored.body = kept.body;
    stored.reply = kept.reply;
    stored.thread_root = kept.thread_root;  // set for a thread's draft
    set_composer_draft(*store, room, std::move(stored));
  }
  drafts.store = std::move(store);
  drafts.error.reset();
}

}  // namespace tovren::ui::composer

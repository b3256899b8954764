/*
 * Files the thread pane's reply text and reply target as drafts, and lends the thread's composer
 * the room composer's place for the length of one callback. The draft half turns on
 * `thread_draft_shown`, the key of the thread whose text the field holds: text and reply are
 * written under it, and follow_thread_pane moves it when the pane changes thread. The other half
 * checks that the pane is ready, opens a bracket by swapping three pairs of fields, runs the
 * callback and swaps them back. Draft changes go to the in-memory map and, where there is one, to
 * the store.
 */
#include "ui/composer/thread_composer.h"

#include <utility>

#include "drafts/draft_store.h"
#include "ui/composer/composer_drafts.h"
#include "ui/app/root_update.h"

namespace tovren::ui::composer {

std::string thread_conversation_key(const std::string& room_id, const std::optional<std::string>& thread_root) {
  if (!thread_root) return room_id;
  std::string key = room_id;
  // thread_root_of cuts at the first NUL, so a room id must hold none: "!a" and "$b" make five
  // bytes, with the root starting at index 3.
  key.push_back('\0');
  key += *thread_root;
  return key;
}

namespace {

// The thread root of a thread conversation key.
std::optional<std::string> thread_root_of(const std::string& key) {
  const std::size_t nul = key.find('\0');
  if (nul == std::string::npos) return std::nullopt;
  return key.substr(nul + 1);
}

// The conversation the pane's reply field belongs to: the open thread of the pane.
std::optional<std::string> pane_conversation(const RootState& state) {
  const ThreadPaneState& pane = state.timeline.thread_pane;
  if (!pane.thread_root || !pane.thread_room_id) return std::nullopt;
  return thread_conversation_key(*pane.thread_room_id, pane.thread_root);
}

// The in-memory draft wins, even with an empty body. The store is asked when the map has no entry,
// which includes a draft erased there as empty.
std::string draft_text(const RootState& state, const std::string& key) {
  const ComposerDrafts& drafts = state.timeline.drafts;
  if (auto kept = drafts.by_room.find(key); kept != drafts.by_room.end()) return kept->second.body;
  if (!drafts.store) return {};
  return drafts.store->with_state([&](const DraftArchive& archive) {
    auto found = archive.drafts.find(key);
    return found == archive.drafts.end() ? std::string() : found->second.body;
  });
}

// The reply kept with the draft under `key`.
std::optional<ChatMessage> kept_reply(const RootState& state, const std::string& key) {
  const ComposerDrafts& drafts = state.timeline.drafts;
  // The other way round from draft_text: where a store exists its answer is final, even when it
  // holds no reply, and the map is not consulted.
  if (drafts.store) {
    return drafts.store->with_state([&](const DraftArchive& archive) {
      auto found = archive.drafts.find(key);
      return found == archive.drafts.end() ? std::optional<ChatMessage>() : found->second.reply;
    });
  }
  auto kept = drafts.by_room.find(key);
  return kept == drafts.by_room.end() ? std::nullopt : kept->second.reply;
}

void keep_draft_under(RootState& state, const std::string& key, const std::string& text) {
  ComposerDrafts& drafts = state.timeline.drafts;
  ComposerDraft draft{.body = text, .attachments = {}, .reply = kept_reply(state, key), .thread_root = thread_root_of(key)};
  // Once the entry is gone, draft_text falls through to the store, whose body is set to the same
  // text below.
  if (draft.empty()) drafts.by_room.erase(key);
  else drafts.by_room[key] = draft;
  if (!drafts.store) return;
  // The store's draft keeps its attachments and reply; its text is the field's.
  ComposerDraft stored = drafts.store->with_state([&](const DraftArchive& archive) {
    auto found = archive.drafts.find(key);
    return found == archive.drafts.end() ? ComposerDraft{} : found->second;
  });
  // Changed field by field on the stored copy: writing `draft` itself would wipe the attachments,
  // since it was built with none.
  stored.body = text;
  stored.thread_root = draft.thread_root;
  set_composer_draft(*drafts.store, key, std::move(stored));
}

}  // namespace

void keep_thread_reply(RootState& state) {
  const std::optional<std::string>& key = state.composer.thread_draft_shown;
  // Between the pane's move to another thread and the next follow_thread_pane, the pane's target
  // belongs to a different conversation than the field's key. Keeping it then would file the reply
  // under the wrong thread.
  if (!key || pane_conversation(state) != key) return;
  const std::optional<ReplyTarget>& target = state.timeline.thread_pane.reply_target;
  std::optional<ChatMessage> reply;
  if (target) reply = reply_record(state, *target);
  ComposerDrafts& drafts = state.timeline.drafts;
  // The body is the last kept text, not what the field holds now, as this method is not handed the
  // field's text.
  ComposerDraft draft{.body = draft_text(state, *key), .attachments = {}, .reply = reply, .thread_root = thread_root_of(*key)};
  if (draft.empty()) drafts.by_room.erase(*key);
  else drafts.by_room[*key] = draft;
  if (!drafts.store) return;
  ComposerDraft stored = drafts.store->with_state([&](const DraftArchive& archive) {
    auto found = archive.drafts.find(*key);
    return found == archive.drafts.end() ? ComposerDraft{} : found->second;
  });
  // Assigned even when the pane has no target, which clears a reply stored earlier. The stored
  // body and attachments stay.
  stored.reply = std::move(reply);
  stored.thread_root = draft.thread_root;
  set_composer_draft(*drafts.store, *key, std::move(stored));
}

void keep_thread_draft(RootState& state, const std::string& field_text) {
  if (const std::optional<std::string>& key = state.composer.thread_draft_shown) keep_draft_under(state, *key, field_text);
}

std::optional<std::string> follow_thread_pane(RootState& state, const std::string& field_text) {
  std::optional<std::string> wanted = pane_conversation(state);
  if (wanted == state.composer.thread_draft_shown) return std::nullopt;
  // Must come before `thread_draft_shown` changes: the text is filed under the key held there, so
  // the old thread's words would otherwise land in the new thread's draft.
  keep_thread_draft(state, field_text);
  state.composer.thread_draft_shown = std::move(wanted);
  // The thread shown again replies to what its draft replied to.
  std::optional<ReplyTarget>& target = state.timeline.thread_pane.reply_target;
  // A target already set in the pane wins over the kept one.
  if (!target && state.composer.thread_draft_shown)
    if (std::optional<ChatMessage> reply = kept_reply(state, *state.composer.thread_draft_shown)) target = reply_target_of(*reply);
  return shown_thread_draft(state);
}

std::string shown_thread_draft(const RootState& state) {
  const std::optional<std::string>& key = state.composer.thread_draft_shown;
  return key ? draft_text(state, *key) : std::string();
}

void swap_thread_composer(RootState& state) {
  std::swap(state.reply_target, state.timeline.thread_pane.reply_target);
  std::swap(state.timeline.drafts.conversation, state.composer.thread_draft_key);
  std::swap(state.composer_completion, state.thread_composer_completion);
}

namespace {

// The thread the pane's reply composer writes into, when it can: the pane shows a thread of the
// open room and its reply input exists.
std::optional<std::string> ready_thread(const RootState& state) {
  const ThreadPaneState& pane = state.timeline.thread_pane;
  const RoomSummary* room = state.selected_room();
  if (!room || !pane.thread_root || !state.composer.thread_input_ready) return std::nullopt;
  // A pane that names no room passes as showing the selected one, whereas pane_conversation gives
  // no key for it.
  if (pane.thread_room_id && *pane.thread_room_id != room->id) return std::nullopt;
  return pane.thread_root;
}

// Opens the bracket: the thread's composer takes the room composer's place. Returns what `close`
// needs to put the room's composer back.
struct Bracket {
  std::optional<std::string> thread_root_before;
};

Bracket open_bracket(RootState& state, const std::string& thread_root) {
  // Set before the swap, which carries this key into `drafts.conversation` and parks the room's
  // own here until the close. The selected room is dereferenced unchecked, so ready_thread must
  // have returned a thread first.
  state.composer.thread_draft_key = thread_conversation_key(state.selected_room()->id, thread_root);
  swap_thread_composer(state);
  Bracket bracket{std::exchange(state.timeline.composer_thread_root, thread_root)};
  state.timeline.thread_pane.action_marker = thread_root;
  return bracket;
}

// The swap hands whatever the callback left in the main slot back to the thread's fields. The pane
// is not checked again, so the bracket closes even if the callback closed the thread.
void close_bracket(RootState& state, Bracket bracket) {
  state.timeline.thread_pane.action_marker.reset();
  state.timeline.composer_thread_root = std::move(bracket.thread_root_before);
  swap_thread_composer(state);
}

}  // namespace

void with_thread_slot(RootState& state, const std::function<void(RootState&)>& build) {
  const std::optional<std::string> thread_root = ready_thread(state);
  if (!thread_root) return;
  Bracket bracket = open_bracket(state, *thread_root);
  build(state);
  close_bracket(state, std::move(bracket));
}

bool with_thread_composer(RootUpdate& u, const std::function<void(RootUpdate&)>& action) {
  RootState& state = u.state;
  // The pane's action marker is the thread of the composer in the main slot.
  if (state.timeline.thread_pane.action_marker) {
    // A second swap here would put the room's composer back in the main slot, and the action would
    // work on the wrong one.
    action(u);
    return true;
  }
  const std::optional<std::string> thread_root = ready_thread(state);
  if (!thread_root) return false;
  Bracket bracket = open_bracket(state, *thread_root);
  action(u);
  close_bracket(u.state, std::move(bracket));
  return true;
}

}  // namespace tovren::ui::composer

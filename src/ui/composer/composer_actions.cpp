#include "ui/composer/composer_actions.h"

#include <utility>

#include "base/short_texts.h"
#include "ui/app/root_update.h"
#include "drafts/outbox.h"
#include "ui/composer/attachment_actions.h"
#include "ui/composer/composer_drafts.h"
#include "ui/draft_ui/draft_tasks.h"
#include "ui/draft_ui/message_editing.h"
#include "ui/draft_ui/pending_rows.h"
#include "ui/draft_ui/send_pipeline.h"
#include "ui/app/text_inputs.h"
#include "ui/app/timeline_rows.h"
#include "ui/app/view_utilities.h"

namespace tovren::ui::composer {

void send_composer_message(RootUpdate& u, const std::string& text) {
  RootState& state = u.state;
  // Nothing is sent from the demo, during an account transition or once the window is closing.
  if (state.demo_mode || !composer_work_allowed(state)) return;
  const RoomSummary* room = state.selected_room();
  if (!state.session) return;
  std::shared_ptr<DraftStore> store = state.timeline.drafts.store;
  if (!store || !room) {
    state.status_text = "Wait for saved drafts to load before sending.";
    return;
  }
  // Sending: the stored draft of the conversation (its attachments) with the composer's text.
  const std::string key = composer_draft_key(room->id, state.timeline.composer_thread_root);
  ComposerDraft draft = store->with_state([&](const DraftArchive& drafts) {
    auto found = drafts.drafts.find(key);
    return found == drafts.drafts.end() ? ComposerDraft{} : found->second;
  });
  draft.body = text;
  if (text.find_first_not_of(" \t\r\n") == std::string::npos && draft.attachments.empty()) return;
  if (attachment_copies_running(state, key) > 0) {
    state.status_text = "Wait for attachments to finish copying before sending.";
    return;
  }
  if (state.reply_target && port::is_event_id(state.reply_target->event_id)) draft.reply = reply_record(state, *state.reply_target);
  draft.thread_root = state.timeline.composer_thread_root;
  state.reply_target.reset();
  // A reply in the thread pane empties the pane's field, not the room's.
  const bool in_thread = draft.thread_root.has_value();
  u.request(effect::ReplaceInputText{in_thread ? InputName::ThreadComposer : InputName::Composer, {}});
  u.request(effect::EndOwnTyping{room->id});  // the send ends the own typing notice in the room
  u.focus(in_thread ? "thread-composer-input" : "composer-input");
  // The entry replaces the conversation's draft; its send saves the store before anything leaves.
  state.timeline.drafts.by_room.erase(key);
  OutboxEntry entry = outbox_entry_from_draft(std::move(draft));
  const std::string entry_id = entry.id;
  const std::string room_id = room->id;
  enqueue_outbox_entry(*store, room_id, std::move(entry));
  draft_ui::start_outbox_send(u, room_id, entry_id);
  // The conversation's list goes to its newest row, where the message shows: at the live end again
  // when it showed older history (a search hit's or a jump's context).
  if (!in_thread) u.request(effect::ShowNewestMessages{});
}

void cancel_reply(RootUpdate& u) {
  if (!u.state.reply_target) return;
  u.state.reply_target.reset();
  u.state.status_text = "Reply cancelled";  // the reply bar's cancel, said in the status line
  u.focus(u.state.timeline.thread_pane.action_marker ? "thread-composer-input" : "composer-input");
  u.request(effect::SaveDraft{});  // the saved draft loses its reply too
}

namespace {
// The newest message of `messages` the user may correct, as find_last_editable_own_message.
const ChatMessage* last_editable_own_message_in(const RootState& state, const std::vector<ChatMessage>& messages) {
  const RoomSummary* room = state.selected_room();
  if (!room || state.own_user_id.empty()) return nullptr;
  const EditableMessage found = find_newest_own_editable_message(messages, state.own_user_id, room->message_permissions.edit);
  return found.editable ? &messages[*found.index] : nullptr;
}
}  // namespace

const ChatMessage* find_last_editable_own_message(const RootState& state) {
  if (!state.selected_room() || !state.timeline.messages) return nullptr;
  // The rows still sending count too: their correction is queued until they are accepted.
  const std::shared_ptr<const std::vector<ChatMessage>> shown = draft_ui::messages_with_pending_rows(state);
  return shown ? last_editable_own_message_in(state, *shown) : nullptr;
}

bool edit_last_own_message(RootUpdate& u, const std::string& composer_text) {
  RootState& state = u.state;
  if (state.message_editor.editor || !composer_text.empty() || !state.session) return false;
  // The thread's reply field corrects the thread's own newest message, as the pane lists it.
  const bool in_thread = state.timeline.composer_thread_root.has_value();
  std::vector<ChatMessage> thread;
  if (in_thread) thread = draft_ui::thread_messages_with_pending_rows(state);
  const ChatMessage* message = in_thread ? last_editable_own_message_in(state, thread) : find_last_editable_own_message(state);
  if (!message) return false;
  const std::uint64_t before = state.message_editor.generation;
  const std::string event_id = message->event_id;
  draft_ui::open_message_editor(u, message_row_key(*message), false);
  if (state.message_editor.generation == before) return false;
  // The row being corrected is brought into view and marked for a moment (the pane's list shows
  // the whole thread already).
  if (!in_thread) u.request(effect::HighlightMessage{event_id});
  return true;
}

}  // namespace tovren::ui::composer

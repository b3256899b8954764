/*
 * Decides whether the open editor's correction has to wait in the drafts store, and queues it
 * there. submit_message_editor asks correction_is_queued first and calls queue_message_edit only
 * on a yes. Queuing finds the message's transaction id and, where known, its event id, closes the
 * editor and requests a save, then syncs the pending rows and flushes the queue.
 */
#include "ui/draft_ui/edit_submission.h"

#include <QPointer>
#include <utility>

#include "drafts/queued_edits.h"
#include "ui/draft_ui/draft_tasks.h"
#include "ui/draft_ui/message_editing.h"
#include "ui/draft_ui/pending_rows_sync.h"
#include "ui/draft_ui/queued_edit_sends.h"
#include "ui/app/root_update.h"
#include "ui/session_port/message_changes.h"

namespace tovren::ui::draft_ui {

namespace {

// The second test is needed because mark_send_accepted clears pending but leaves the row's event
// id alone: an accepted row can still carry its local id until its echo replaces it.
bool not_sent_yet(const ChatMessage& message) { return message.pending || message.event_id.starts_with("local:"); }

bool matches(const QueuedEdit& edit, const ChatMessage& message) {
  if (message.transaction_id && edit.original_transaction_id == *message.transaction_id) return true;
  return edit.event_id && *edit.event_id == message.event_id;
}

}  // namespace

bool correction_is_queued(const RootUpdate& u) {
  const RootState& state = u.state;
  if (!state.message_editor.editor || state.message_editor.editor->delete_mode) return false;
  const MessageEditor& editor = *state.message_editor.editor;
  // Answers yes before looking for a store, so that without one queue_message_edit can show its
  // error in the editor.
  if (not_sent_yet(editor.message)) return true;
  std::shared_ptr<DraftStore> store = state.timeline.drafts.store;
  if (!store) return false;
  return store->with_state([&](const DraftArchive& drafts) {
    auto edits = drafts.edits.find(editor.room_id);
    if (edits == drafts.edits.end()) return false;
    for (const QueuedEdit& edit : edits->second)
      if (matches(edit, editor.message)) return true;
    return false;
  });
}

void queue_message_edit(RootUpdate& u, const std::string& body) {
  RootState& state = u.state;
  if (!state.message_editor.editor) return;
  MessageEditor& editor = *state.message_editor.editor;
  std::shared_ptr<DraftStore> store = state.timeline.drafts.store;
  if (!store) {
    editor.error = "Wait for saved drafts to load before saving this edit.";
    return;
  }
  const ChatMessage message = editor.message;
  const std::string room_id = editor.room_id;
  // The message's own transaction id, or the one its queued correction was made for.
  std::optional<std::string> original = message.transaction_id;
  if (!original || original->empty()) {
    original = store->with_state([&](const DraftArchive& drafts) -> std::optional<std::string> {
      if (auto edits = drafts.edits.find(room_id); edits != drafts.edits.end())
        for (const QueuedEdit& edit : edits->second)
          if (edit.event_id && *edit.event_id == message.event_id) return edit.original_transaction_id;
      return std::nullopt;
    });
  }
  if (!original) return;
  std::optional<std::string> event_id;
  // A row without a real event id may already be accepted: its send state then holds the id. While
  // the send is still running, event_id stays empty and the correction is queued under the
  // transaction id alone.
  if (!message.pending && port::is_event_id(message.event_id)) event_id = message.event_id;
  else if (auto send = state.timeline.send_states.find(*original); send != state.timeline.send_states.end())
    event_id = send->second.event_id;
  queue_edit(*store, *original, body, event_id, room_id, message);
  // This destroys the object editor refers to, so nothing below may use that reference.
  cancel_message_editor(u);
  // The queued correction reaches the file with the next debounced save.
  u.request(effect::SaveDraft{});
  sync_pending_rows(state);
  flush_queued_edits(u);
}

}  // namespace tovren::ui::draft_ui

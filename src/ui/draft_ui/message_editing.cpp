#include "ui/draft_ui/message_editing.h"

#include <algorithm>
#include <utility>

#include "base/short_texts.h"
#include "ui/app/root_update.h"
#include "ui/app/timeline_rows.h"
#include "ui/draft_ui/edit_submission.h"
#include "ui/session_port/formatting.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::draft_ui {

namespace {

void close_editor(RootUpdate& u) {
  // The keyboard goes back to the field that writes where the message is: a reply of a thread's.
  const bool thread_reply = u.state.message_editor.editor && u.state.message_editor.editor->message.thread.root;
  u.state.message_editor.editor.reset();
  u.state.layers.message_editor_overlay = false;
  u.focus(thread_reply ? "thread-composer-input" : "composer-input");
}

// The finished change on the message in one list of messages; false when the list lacks it.
bool apply_change_to(std::vector<ChatMessage>& messages, const port::MessageChange& change) {
  auto found = std::find_if(messages.begin(), messages.end(), [&](const ChatMessage& m) { return m.event_id == change.event_id; });
  if (found == messages.end()) return false;
  ChatMessage& m = *found;
  m.formatted_body.reset();
  m.link_previews.reset();
  if (change.deleted) {
    m.body = "Message deleted";
    m.edited = false;
    m.redacted = true;
    m.media_source.reset();
    m.media_url.reset();
    m.media_kind.reset();
    m.media_filename.reset();
    m.reactions.clear();
  } else {
    m.body = change.text;
    // Drawn as the send path renders the correction's Markdown, until the server's echo arrives.
    m.formatted_body = port::local_formatted_body(change.text);
    m.edited = true;
    m.redacted = false;
  }
  return true;
}

// The finished change as the conversation shows it until the sync brings the event's new state:
// in the open conversation of its room, in the thread open there, and in the room's cached
// conversation, which it shows when the user comes back to it.
void apply_local_change(RootState& state, const port::MessageChange& change) {
  if (state.selected_room_id == change.room_id) {
    if (state.timeline.messages) {
      std::vector<ChatMessage> messages = *state.timeline.messages;
      if (apply_change_to(messages, change)) state.timeline.replace_messages(std::move(messages));
    }
    if (state.timeline.thread_pane.thread_root) apply_change_to(state.timeline.thread_pane.messages, change);
  }
  if (auto cached = state.timeline.timeline_cache.find(change.room_id); cached != state.timeline.timeline_cache.end())
    apply_change_to(cached->second.messages.edit(), change);
}

}  // namespace

bool can_be_corrected(const ChatMessage& message) {
  if (!message.pending && port::is_event_id(message.event_id)) return true;
  return message.transaction_id && !message.transaction_id->empty();
}

void open_message_editor(RootUpdate& u, const std::string& row_key, bool delete_mode) {
  RootState& state = u.state;
  const RoomSummary* room = state.selected_room();
  const ChatMessage* found = find_timeline_message(state, row_key);
  if (!room || !found || found->redacted || found->event_id.empty()) return;
  const ChatMessage message = *found;
  const MessagePermissions& permissions = room->message_permissions;
  const bool own = state.session && !state.own_user_id.empty() && message.sender == state.own_user_id;
  if (delete_mode) {
    if (message.pending || !(own ? permissions.redact_own : permissions.redact_other)) return;
  } else {
    if (!own || !permissions.edit || message.event_type != "m.room.message" || !can_be_corrected(message)) return;
  }
  ++state.message_editor.generation;
  state.message_editor.editor = MessageEditor{message, room->id, new_transaction_id(), std::nullopt, std::nullopt, delete_mode, false};
  if (delete_mode) {
    state.layers.message_editor_overlay = true;
    u.focus("cancel-message-edit");
  } else {
    u.focus("inline-edit-input");
  }
}

void cancel_message_editor(RootUpdate& u) {
  // A deletion on its way keeps its dialog until its outcome.
  const auto& editor = u.state.message_editor.editor;
  if (!editor || (editor->delete_mode && editor->saving)) return;
  close_editor(u);
}

void submit_message_editor(RootUpdate& u, const std::string& text) {
  RootState& state = u.state;
  if (!state.session || !state.message_editor.editor || state.message_editor.editor->saving) return;
  MessageEditor& editor = *state.message_editor.editor;
  const auto first = text.find_first_not_of(" \t\r\n");
  const std::string trimmed = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  if (!editor.delete_mode) {
    if (trimmed.empty() && !editor.message.media_kind) {
      editor.error = "Enter a message, or use Delete message to remove it.";
      return;
    }
    // Drafts: a message not sent yet (or one whose correction waits) gets its correction queued.
    if (correction_is_queued(u)) {
      queue_message_edit(u, trimmed);
      return;
    }
  }
  if (!editor.submitted_text || *editor.submitted_text != trimmed) {
    editor.transaction_id = new_transaction_id();
    editor.submitted_text = trimmed;
  }
  editor.saving = true;
  editor.error.reset();
  const std::uint64_t generation = state.message_editor.generation;
  if (editor.delete_mode) {
    u.start("delete_message",
            [session = state.session, room = editor.room_id, event = editor.message.event_id, txn = editor.transaction_id, generation] {
              return port::delete_message(session, room, event, txn, generation);
            },
            [](RootUpdate& next, port::MessageChange&& change, std::uint64_t gen) { apply_message_change(next, std::move(change), gen); });
  } else {
    u.start("edit_message",
            [session = state.session, room = editor.room_id, event = editor.message.event_id, trimmed, txn = editor.transaction_id,
             generation] { return port::edit_message(session, room, event, trimmed, txn, generation); },
            [](RootUpdate& next, port::MessageChange&& change, std::uint64_t gen) { apply_message_change(next, std::move(change), gen); });
  }
}

void apply_message_change(RootUpdate& u, port::MessageChange change, std::uint64_t generation) {
  RootState& state = u.state;
  const bool current = generation == state.message_editor.generation && state.message_editor.editor;
  if (!change.result) {
    const std::string text = change.result.error().full_text();
    if (current) {
      state.message_editor.editor->saving = false;
      state.message_editor.editor->error = text;
    } else if (generation == state.message_editor.generation) {
      // The editor was closed while the change ran: the failure still reaches the user.
      state.status_text = (change.deleted ? "Could not delete the message: " : "Could not edit the message: ") + text;
    }
    return;
  }
  if (current) close_editor(u);
  apply_local_change(state, change);
  state.status_text = change.deleted ? "Message deleted" : "Message edited";
}

}  // namespace tovren::ui::draft_ui

#include "ui/threads/threads_handlers.h"
#include "ui/timeline/message_actions.h"

#include "ui/draft_ui/draft_tasks.h"
#include "ui/draft_ui/edit_submission.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <utility>

#include "short_texts.h"
#include "ui/composer/thread_composer.h"
#include "ui/emoji/emoji_picker_handlers.h"
#include "ui/media/media_saving.h"
#include "ui/session_port/formatting.h"
#include "ui/timeline/timeline_view.h"
#include "ui/app/root_update.h"
#include "ui/app/timeline_rows.h"

namespace tovren::ui {

namespace {

bool is_own(const ChatMessage& message, const std::optional<std::string>& own_user_id) {
  return own_user_id && !own_user_id->empty() && message.sender == *own_user_id;
}

// A correction can be sent for a sent message, or queued for one still sending by its transaction id.
bool can_be_corrected(const ChatMessage& message) {
  if (!message.pending && port::is_event_id(message.event_id)) return true;
  return message.transaction_id && !message.transaction_id->empty();
}

MessageMenuContext menu_context(const RootState& state) {
  MessageMenuContext context;
  if (const RoomSummary* room = state.selected_room()) {
    context.room_id = room->id;
    context.permissions = room->message_permissions;
    context.pinned_event_ids = room->pinned_events;
  }
  if (!state.own_user_id.empty()) context.own_user_id = state.own_user_id;
  return context;
}

void put_on_clipboard(RootUpdate& u, const std::string& text) {
  u.request(effect::CopyText{QString::fromStdString(text)});
}

void close_editor(RootUpdate& u) {
  u.state.message_editor.editor.reset();
  u.state.layers.message_editor_overlay = false;
  u.focus("composer-input");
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

std::optional<std::string> message_link(const ChatMessage& message, const std::string& room_id) {
  if (message.pending) return std::nullopt;
  return port::message_permalink(room_id, message.event_id);
}

std::vector<MessageMenuEntry> message_menu_entries(const ChatMessage& message, const MessageMenuContext& context) {
  const std::optional<std::string> link = message_link(message, context.room_id);
  const bool own = is_own(message, context.own_user_id);
  std::vector<MessageMenuEntry> entries;
  // Entries that change the message need it sent (a permalink), except a correction, which can be
  // queued for a message still sending.
  auto add = [&](std::string id, std::string label, MessageMenuAction action) {
    const bool enabled = link.has_value() || action == MessageMenuAction::EditMessage;
    entries.push_back({"message-menu-" + std::move(id), std::move(label), action, enabled});
  };
  if (!message.redacted) {
    add("add-reaction", "Add Reaction", MessageMenuAction::AddReaction);
    add("reply", "Reply", MessageMenuAction::Reply);
  }
  if (!context.thread_root)
    add("reply-in-thread", "Reply in thread", MessageMenuAction::ReplyInThread);
  else if (*context.thread_root == message.event_id)
    add("open-in-channel", "Open in channel", MessageMenuAction::OpenInChannel);
  if (context.permissions.edit && own && !message.redacted && message.event_type == "m.room.message" && can_be_corrected(message))
    add("edit", "Edit Message", MessageMenuAction::EditMessage);
  if (link) {
    if (!message.redacted && (own ? context.permissions.redact_own : context.permissions.redact_other))
      add("delete", "Delete Message…", MessageMenuAction::DeleteMessage);
    if (context.permissions.pin) {
      const auto& pins = context.pinned_event_ids;
      const bool pinned = std::find(pins.begin(), pins.end(), message.event_id) != pins.end();
      if (pinned)
        add("pin", "Unpin Message", MessageMenuAction::TogglePin);
      else if (!message.redacted)
        add("pin", "Pin Message", MessageMenuAction::TogglePin);
    }
  }
  entries.push_back({"message-menu-copy-text", "Copy Text", MessageMenuAction::CopyText, !message.body.empty()});
  entries.push_back({"message-menu-copy-link", "Copy Message Link", MessageMenuAction::CopyLink, link.has_value()});
  if (message.media_source)
    entries.push_back({"message-menu-save-attachment", "Save Attachment…", MessageMenuAction::SaveAttachment, true});
  return entries;
}

namespace timeline {

std::vector<MessageMenuEntry> menu_for_message(const RootState& state, const std::string& row_key) {
  const ChatMessage* message = find_timeline_message(state, row_key);
  if (!message) return {};
  return message_menu_entries(*message, menu_context(state));
}

void toggle_message_menu(RootUpdate& u, const std::string& row_key) {
  std::optional<std::string>& open = u.state.timeline.message_menu_row;
  if (open && *open == row_key) {
    open.reset();
    return;
  }
  if (!find_timeline_message(u.state, row_key)) return;
  open = row_key;
  u.state.timeline.emoji_picker_target.reset();
}

bool close_message_menu(RootUpdate& u) {
  if (!u.state.timeline.message_menu_row) return false;
  u.state.timeline.message_menu_row.reset();
  return true;
}

void choose_message_menu_entry(RootUpdate& u, const std::string& row_key, const std::string& entry_id) {
  close_message_menu(u);
  const std::vector<MessageMenuEntry> entries = menu_for_message(u.state, row_key);
  auto entry = std::find_if(entries.begin(), entries.end(), [&](const MessageMenuEntry& e) { return e.id == entry_id; });
  if (entry == entries.end() || !entry->enabled) return;
  switch (entry->action) {
    case MessageMenuAction::Reply: reply_to_message(u, row_key); break;
    case MessageMenuAction::EditMessage: open_message_editor(u, row_key, false); break;
    case MessageMenuAction::DeleteMessage: open_message_editor(u, row_key, true); break;
    case MessageMenuAction::CopyText: copy_message_text(u, row_key); break;
    case MessageMenuAction::CopyLink: copy_message_link(u, row_key); break;
    case MessageMenuAction::TogglePin: {
      const ChatMessage* message = find_timeline_message(u.state, row_key);
      const RoomSummary* room = u.state.selected_room();
      if (!message || !room) break;
      const auto& pins = room->pinned_events;
      const bool pinned = std::find(pins.begin(), pins.end(), message->event_id) != pins.end();
      u.request(effect::SetMessagePin{room->id, message->event_id, pinned});
      break;
    }
    case MessageMenuAction::AddReaction: emoji::toggle_reaction_picker(u, row_key, false); break;
    case MessageMenuAction::ReplyInThread: threads::open_thread_for_row(u, row_key); break;
    case MessageMenuAction::SaveAttachment:
      if (const ChatMessage* message = find_timeline_message(u.state, row_key)) media::save_message_media(u, *message);
      break;
    case MessageMenuAction::OpenInChannel: break;
  }
}

void reply_to_message(RootUpdate& u, const std::string& row_key, bool in_thread) {
  const ChatMessage* message = nullptr;
  if (in_thread) {
    for (const ChatMessage& m : u.state.timeline.thread_pane.messages)
      if (message_row_key(m) == row_key) message = &m;
  } else {
    message = find_timeline_message(u.state, row_key);
  }
  if (!message || message->redacted) return;
  if (message->pending || message->event_id.empty()) {
    u.state.status_text = "Wait for this message to finish sending before replying";
    return;
  }
  if (in_thread) {
    // The thread's draft keeps its reply target as the room's draft does.
    u.state.timeline.thread_pane.reply_target = ReplyTarget{message->event_id, message->sender, message->body};
    composer::keep_thread_reply(u.state);
    u.focus("thread-composer-input");
    u.request(effect::SaveDraft{});
    return;
  }
  u.state.reply_target = ReplyTarget{message->event_id, message->sender, message->body};
  u.focus("composer-input");
  u.request(effect::SaveDraft{});  // the draft keeps its reply target
}

void copy_message_text(RootUpdate& u, const std::string& row_key) {
  const ChatMessage* message = find_timeline_message(u.state, row_key);
  if (!message || message->body.empty()) return;
  put_on_clipboard(u, message->body);
  u.state.status_text = "Message text copied";
}

void copy_message_link(RootUpdate& u, const std::string& row_key) {
  const ChatMessage* message = find_timeline_message(u.state, row_key);
  if (!message || !u.state.selected_room_id) return;
  const std::optional<std::string> link = message_link(*message, *u.state.selected_room_id);
  if (!link) return;
  put_on_clipboard(u, *link);
  u.state.status_text = "Message link copied";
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
    u.focus("message-editor-cancel");
  } else {
    u.focus("inline-edit-input");
  }
}

void cancel_message_editor(RootUpdate& u) {
  if (!u.state.message_editor.editor) return;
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
    if (draft_ui::correction_is_queued(u)) {
      draft_ui::queue_message_edit(u, trimmed);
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

}  // namespace timeline
}  // namespace tovren::ui

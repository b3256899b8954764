/*
 * Builds the menu of a message row and carries out the entry chosen from it. Entries are worked
 * out from the message and a context taken from the state, and worked out again when one is
 * chosen, so a choice is checked against the state of that moment. Calls pass a row key and a flag
 * for the thread pane rather than a message pointer, and the open menu is kept in the timeline
 * state as that same pair. Clipboard, pin and draft-saving work is asked for as requests on the
 * update, while replies write their target into the state.
 */
#include "ui/threads/threads_handlers.h"
#include "ui/timeline/message_actions.h"

#include "ui/draft_ui/message_editing.h"
#include "ui/draft_ui/pending_rows.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <utility>

#include "ui/composer/thread_composer.h"
#include "ui/emoji/emoji_picker_handlers.h"
#include "ui/media/media_saving.h"
#include "ui/session_port/message_changes.h"
#include "ui/session_port/formatting.h"
#include "ui/timeline/history_jump.h"
#include "ui/timeline/timeline_view.h"
#include "ui/video_player/video_viewer_handlers.h"
#include "ui/app/root_update.h"
#include "ui/app/timeline_rows.h"

namespace tovren::ui {

namespace {

bool is_own(const ChatMessage& message, const std::optional<std::string>& own_user_id) {
  // An unset or empty own id matches nothing, so a message with an empty sender is not taken for
  // the user's own.
  return own_user_id && !own_user_id->empty() && message.sender == *own_user_id;
}

// The message of the row: in the thread pane's list first for one of its rows.
const ChatMessage* menu_message(const RootState& state, const std::string& row_key, bool in_thread) {
  if (in_thread)
    for (const ChatMessage& m : state.timeline.thread_pane.messages)
      if (message_has_row_key(m, row_key)) return &m;
  // Also reached for a pane row that the pane's messages do not hold.
  return find_timeline_message(state, row_key);
}

// With no room selected, the room id, permissions and pins keep their defaults. The thread root is
// set only for a pane row, which is how the entries tell the pane from the timeline.
MessageMenuContext menu_context(const RootState& state, bool in_thread) {
  MessageMenuContext context;
  if (in_thread) context.thread_root = state.timeline.thread_pane.thread_root;
  if (const RoomSummary* room = state.selected_room()) {
    context.room_id = room->id;
    context.permissions = room->message_permissions;
    context.pinned_event_ids = room->pinned_events;
  }
  if (!state.own_user_id.empty()) context.own_user_id = state.own_user_id;
  return context;
}

// "@local:server" as its local part, any other sender text as it is.
std::string reply_sender_localpart(const std::string& sender) {
  // The search starts after the first character. "@ann:example.org" has its colon at 4 and gives
  // "ann"; "@:example.org" has it at 1, an empty local part, so the whole text is returned.
  const auto colon = sender.find(':', 1);
  if (sender.starts_with('@') && colon != std::string::npos && colon > 1) return sender.substr(1, colon - 1);
  return sender;
}

void put_on_clipboard(RootUpdate& u, const std::string& text) {
  u.request(effect::CopyText{QString::fromStdString(text)});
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
    // Without a link an entry added here is still listed but disabled, "Edit Message" excepted.
    const bool enabled = link.has_value() || action == MessageMenuAction::EditMessage;
    entries.push_back({"message-menu-" + std::move(id), std::move(label), action, enabled});
  };
  if (!message.redacted) {
    add("add-reaction", "Add Reaction", MessageMenuAction::AddReaction);
    add("reply", "Reply", MessageMenuAction::Reply);
  }
  // Inside the pane only the thread's root gets an entry here; its replies get neither of the two.
  if (!context.thread_root)
    add("reply-in-thread", "Reply in thread", MessageMenuAction::ReplyInThread);
  else if (*context.thread_root == message.event_id)
    add("open-in-channel", "Open in channel", MessageMenuAction::OpenInChannel);
  if (context.permissions.edit && own && !message.redacted && message.event_type == "m.room.message" && draft_ui::can_be_corrected(message))
    add("edit", "Edit Message", MessageMenuAction::EditMessage);
  // Delete and pin are left out altogether without a link, unlike the entries above, which are
  // shown disabled.
  if (link) {
    if (!message.redacted && (own ? context.permissions.redact_own : context.permissions.redact_other))
      add("delete", "Delete Message…", MessageMenuAction::DeleteMessage);
    if (context.permissions.pin) {
      const auto& pins = context.pinned_event_ids;
      const bool pinned = std::find(pins.begin(), pins.end(), message.event_id) != pins.end();
      // A deleted message that is still pinned can be unpinned, but a deleted message cannot be
      // newly pinned.
      if (pinned)
        add("pin", "Unpin Message", MessageMenuAction::TogglePin);
      else if (!message.redacted)
        add("pin", "Pin Message", MessageMenuAction::TogglePin);
    }
  }
  // These entries bypass the helper because each has its own condition: text can be copied while
  // the message is still sending, as long as the body is not empty.
  entries.push_back({"message-menu-copy-text", "Copy Text", MessageMenuAction::CopyText, !message.body.empty()});
  entries.push_back({"message-menu-copy-link", "Copy Message Link", MessageMenuAction::CopyLink, link.has_value()});
  if (message.media_source)
    entries.push_back({"message-menu-save-attachment", "Save Attachment…", MessageMenuAction::SaveAttachment, true});
  return entries;
}

namespace timeline {

std::vector<MessageMenuEntry> menu_for_message(const RootState& state, const std::string& row_key, bool in_thread) {
  const ChatMessage* message = menu_message(state, row_key, in_thread);
  if (!message) return {};
  return message_menu_entries(*message, menu_context(state, in_thread));
}

void toggle_message_menu(RootUpdate& u, const std::string& row_key, bool in_thread) {
  TimelineState& t = u.state.timeline;
  std::optional<std::string>& open = t.message_menu_row;
  // The same row key can be asked for in the timeline and in the pane, so both parts must match to
  // close. With the menu open on a timeline row, toggling that key in the pane moves the menu
  // there.
  if (open && *open == row_key && t.message_menu_in_thread == in_thread) {
    open.reset();
    return;
  }
  bool shown = false;
  if (in_thread) {
    // The pane's rows, its replies still being sent among them.
    const std::vector<ChatMessage> rows = draft_ui::thread_messages_with_pending_rows(u.state);
    shown = std::any_of(rows.begin(), rows.end(), [&](const ChatMessage& m) { return message_row_key(m) == row_key; });
  } else {
    shown = find_timeline_message(u.state, row_key) != nullptr;
  }
  // A row that is no longer there leaves a menu open elsewhere as it was.
  if (!shown) return;
  open = row_key;
  t.message_menu_in_thread = in_thread;
  t.emoji_picker_target.reset();
}

// Tells whether a menu was open; the pane flag is cleared either way.
bool close_message_menu(RootUpdate& u) {
  TimelineState& t = u.state.timeline;
  t.message_menu_in_thread = false;
  if (!t.message_menu_row) return false;
  t.message_menu_row.reset();
  return true;
}

void choose_message_menu_entry(RootUpdate& u, const std::string& row_key, const std::string& entry_id, bool in_thread) {
  close_message_menu(u);
  const std::vector<MessageMenuEntry> entries = menu_for_message(u.state, row_key, in_thread);
  auto entry = std::find_if(entries.begin(), entries.end(), [&](const MessageMenuEntry& e) { return e.id == entry_id; });
  // The entry may have gone or become disabled since the menu was drawn, for example after a
  // permission change or a deletion; the choice then only closes the menu.
  if (entry == entries.end() || !entry->enabled) return;
  switch (entry->action) {
    case MessageMenuAction::Reply: reply_to_message(u, row_key, in_thread); break;
    case MessageMenuAction::EditMessage: draft_ui::open_message_editor(u, row_key, false); break;
    case MessageMenuAction::DeleteMessage: draft_ui::open_message_editor(u, row_key, true); break;
    case MessageMenuAction::CopyText: copy_message_text(u, row_key); break;
    case MessageMenuAction::CopyLink: copy_message_link(u, row_key); break;
    case MessageMenuAction::TogglePin: {
      const ChatMessage* message = menu_message(u.state, row_key, in_thread);
      const RoomSummary* room = u.state.selected_room();
      if (!message || !room) break;
      const auto& pins = room->pinned_events;
      const bool pinned = std::find(pins.begin(), pins.end(), message->event_id) != pins.end();
      // The flag sent is whether the message is pinned now, not the state wanted.
      u.request(effect::SetMessagePin{room->id, message->event_id, pinned});
      break;
    }
    case MessageMenuAction::AddReaction: emoji::toggle_reaction_picker(u, row_key, in_thread); break;
    case MessageMenuAction::ReplyInThread: threads::open_thread_for_row(u, row_key); break;
    case MessageMenuAction::SaveAttachment:
      if (const ChatMessage* message = menu_message(u.state, row_key, in_thread)) media::save_message_media(u, *message);
      break;
    case MessageMenuAction::OpenInChannel:
      if (const ChatMessage* message = menu_message(u.state, row_key, in_thread)) {
        // Copied because the message may lie in the pane's list, and the pane is closed before the
        // id is used for the jump.
        const std::string event_id = message->event_id;
        open_in_channel(u, event_id);
      }
      break;
  }
}

void open_in_channel(RootUpdate& u, const std::string& event_id) {
  if (event_id.empty()) return;
  video_player::close_video_viewer(u.state);
  threads::close_thread_pane(u);
  emoji::dismiss_emoji_picker(u, true);
  emoji::dismiss_emoji_picker(u, false);
  jump_to_event(u, event_id);
  u.focus("composer-input");
}

void reply_to_message(RootUpdate& u, const std::string& row_key, bool in_thread) {
  RootState& state = u.state;
  // The reply is kept with the draft: nothing before the drafts are loaded (the demo keeps none).
  if (!state.timeline.drafts.store && !state.demo_mode) return;
  const ChatMessage* found = nullptr;
  if (in_thread) {
    // Unlike the menu's lookup, this one does not fall back to the timeline; if several messages
    // had the key, the last would win.
    for (const ChatMessage& m : state.timeline.thread_pane.messages)
      if (message_row_key(m) == row_key) found = &m;
  } else {
    found = find_timeline_message(state, row_key);
  }
  // Checked here too, since a caller need not come through the menu, which offers no reply on a
  // deleted message.
  if (!found || found->redacted) return;
  if (found->pending || !port::is_event_id(found->event_id)) {
    state.status_text = "Wait for this message to finish sending before replying";
    return;
  }
  // A copy, because opening a thread below works on the state that the found pointer looks into.
  const ChatMessage message = *found;
  state.status_text = "Replying to " + reply_sender_localpart(message.sender);
  close_message_menu(u);
  const ReplyTarget target{message.event_id, message.sender, message.body};
  // A message of another thread than the one whose composer this is: its thread opens in the pane
  // and the reply goes to the pane's composer.
  const ThreadPaneState& pane = state.timeline.thread_pane;
  // Must be worked out before the pane is opened, as the pane is held by reference. For a message
  // in thread A: chosen in the timeline, or in a pane showing B, it is true; in A's own pane it is
  // false. A message without a thread root gives false and stays with the composer of the place it
  // was chosen in.
  const bool other_thread = message.thread.root && (!in_thread || pane.thread_root != message.thread.root);
  if (other_thread) threads::open_thread_pane(u, message);
  if (in_thread || other_thread) {
    // The thread's draft keeps its reply target as the room's draft does.
    state.timeline.thread_pane.reply_target = target;
    composer::keep_thread_reply(state);
    u.focus("thread-composer-input");
    u.request(effect::SaveDraft{});
    return;
  }
  // Reached only for a timeline message outside any thread.
  state.reply_target = target;
  u.focus("composer-input");
  u.request(effect::SaveDraft{});  // the draft keeps its reply target
}

// An unknown row or an empty body leaves both the clipboard and the status text untouched.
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
  // A message still sending has no link, so nothing is copied or announced.
  if (!link) return;
  put_on_clipboard(u, *link);
  u.state.status_text = "Message link copied";
}

}  // namespace timeline
}  // namespace tovren::ui

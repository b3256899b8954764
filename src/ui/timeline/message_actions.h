// What the user does to one message of the main timeline: the entries of its menu, a reply and the
// two copy actions (the editor that corrects or deletes it is the drafts' own, in
// ui/draft_ui/message_editing.h). Every handler takes the row's key (its event id, or "local:" and
// the transaction id of a row not yet sent) and looks the message up when it runs, so an input that
// arrives after the rows moved never lands on another message.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/records.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui {

class RootUpdate;
struct RootState;

enum class MessageMenuAction {
  AddReaction,
  Reply,
  EditMessage,
  DeleteMessage,
  TogglePin,
  ReplyInThread,
  OpenInChannel,
  CopyText,
  CopyLink,
  SaveAttachment,
};

struct MessageMenuEntry {
  std::string id;  // the item's objectName
  std::string label;
  MessageMenuAction action = MessageMenuAction::Reply;
  bool enabled = true;

  bool operator==(const MessageMenuEntry&) const = default;
};

// What decides a message's menu besides the message itself.
struct MessageMenuContext {
  std::string room_id;
  std::optional<std::string> own_user_id;
  std::optional<std::string> thread_root;  // set in the thread pane's timeline
  MessagePermissions permissions;
  std::vector<std::string> pinned_event_ids;
};

// The message's permalink: none while it is still sending or when an id is not valid.
std::optional<std::string> message_link(const ChatMessage& message, const std::string& room_id);

// The menu's entries in display order, each enabled or not.
std::vector<MessageMenuEntry> message_menu_entries(const ChatMessage& message, const MessageMenuContext& context);


namespace timeline {

// The menu of the message with this row key in the selected room (empty when it is gone);
// `in_thread`: the row is one of the thread pane's, whose root offers "Open in channel".
std::vector<MessageMenuEntry> menu_for_message(const RootState& state, const std::string& row_key, bool in_thread = false);
// Carries out a menu entry, found again by its id for the message as it is now; an entry that is
// no longer offered or enabled does nothing. The menu closes. A thread pane's row replies and
// reacts in the pane.
void choose_message_menu_entry(RootUpdate& u, const std::string& row_key, const std::string& entry_id,
                               bool in_thread = false);
// The bar's "•••" and the context-menu key on a row: opens the row's menu (closing an emoji
// picker), or closes it when it is open for that row. A message no longer shown opens nothing.
// `in_thread`: the row is one of the thread pane's; the menu opens there only, also for the thread's
// root, which the conversation shows too.
void toggle_message_menu(RootUpdate& u, const std::string& row_key, bool in_thread = false);
// Closes the message menu; true when it was open.
bool close_message_menu(RootUpdate& u);

// "Open in channel" on the thread pane's root: the video viewer, the pane and an emoji picker
// close, the conversation goes to the message and the composer takes the keyboard.
void open_in_channel(RootUpdate& u, const std::string& event_id);

// The message becomes the composer's reply target; refused while it is still sending.
// `in_thread`: the row is one of the thread pane's, and the pane's reply field replies to it.
void reply_to_message(RootUpdate& u, const std::string& row_key, bool in_thread = false);
void copy_message_text(RootUpdate& u, const std::string& row_key);
void copy_message_link(RootUpdate& u, const std::string& row_key);

}  // namespace timeline
}  // namespace tovren::ui

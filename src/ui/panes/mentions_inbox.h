// The mentions inbox: shown from the sidebar's Mentions row (and the rail), it loads the newest
// page of mentions; Refresh and "Load older mentions" load pages; a row opens its conversation at
// the message.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "ui/app/root_update.h"
#include "ui/session_port/mentions.h"
#include "ui/session_port/message_context.h"

namespace tovren::ui::panes {

inline constexpr const char* mention_unavailable_text = "This message is no longer available.";
inline constexpr const char* open_failed_prefix = "Could not open mention: ";
inline constexpr const char* other_account_notification_text =
    "This notification belongs to another saved account. Reconnect to that account to open it.";
inline constexpr const char* conversation_gone_text =
    "This conversation is no longer available. Check your connection or refresh the room list.";

// An opening of a mention: the inbox request it belongs to, the message and, for a reply in a
// thread, the thread's root.
struct MentionOpen {
  std::uint64_t request = 0;
  std::string room_id;
  std::string event_id;
  std::optional<std::string> thread_root;
};

// With a workspace: remembers the current place, switches to Home and the inbox, closes the
// sidebar's menus and loads the newest page (signed in only). Without one the empty view shows.
void show_mentions_inbox(RootUpdate& u);
// Nothing while a load runs or without a session; `older` continues from the stored token.
void load_mentions(RootUpdate& u, bool older);
// The answer of the load numbered `request`; an answer of an older request changes nothing.
void apply_mentions_page(RootUpdate& u, std::uint64_t request, bool older, Result<port::MentionsPage> page);
// Loads the history around the entry's message (an entry the inbox does not hold: nothing); a
// running load is abandoned.
void open_mention(RootUpdate& u, const std::string& room_id, const std::string& event_id);
// Opens the conversation in its scope showing that history, scrolled so the mention is the top
// row; dropped when the inbox was left or a later load or open started.
void apply_opened_mention(RootUpdate& u, const MentionOpen& open, Result<port::ContextPage> page);
// An opened desktop notification of account `account_id`: another account's (or one opened while
// signed out) shows the inbox and says so; one without a room shows the inbox; a room no longer
// listed shows the inbox with a notice; else the room opens by its kind (a space as the scope, an
// invitation in the invitations list, a channel in its space) and a voice channel's call is left
// as it is; a message in a thread opens its thread in the pane beside the room.
void open_notification_target(RootUpdate& u, const std::string& account_id, const std::optional<std::string>& room_id,
                              const std::optional<std::string>& thread_root = std::nullopt);
// Called when the open conversation's messages change: scrolls to and highlights the mention it was
// opened at once the message is loaded.
void follow_opened_mention(RootState& state);

}  // namespace tovren::ui::panes

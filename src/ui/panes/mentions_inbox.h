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
// Called when the open conversation's messages change: scrolls to and highlights the mention it was
// opened at once the message is loaded.
void follow_opened_mention(RootState& state);

}  // namespace tovren::ui::panes

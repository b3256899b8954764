// The composer's draft bookkeeping: the composer shows the draft of the selected room (its text and
// the message it replies to), and the draft of the room it leaves is kept as that room's.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ui/app/root_state.h"

namespace tovren::ui::composer {

// What following the selection asks of the composer input and the drafts store.
struct ComposerFollow {
  std::optional<std::string> stored_conversation;  // the composer's text is this room's draft (every push)
  std::optional<std::string> shown_draft;          // the composer now shows this text: the selection moved
};

// Run on every push with the composer's current text. A new selection keeps the text and reply
// target as the old room's draft, takes the new room's draft with its reply target, and closes what
// belonged to the old conversation (its pinned-messages panel and emoji picker target).
ComposerFollow follow_selection(RootState& state, const std::string& composer_text);

// The composer's text and reply target kept as the shown room's draft (and in the store, whose
// attachments for it stay), at quit and close and before each save; returns that room, none while
// no room is shown.
std::optional<std::string> keep_active_draft(RootState& state, const std::string& composer_text);

// The session's drafts store has been opened: its saved drafts join those typed meanwhile (which
// win for their room), and from now on every kept draft is stored in it too.
void take_drafts_store(ComposerDrafts& drafts, std::shared_ptr<DraftStore> store);

// The replied-to message as a draft keeps it: whole when it is among the loaded rows, else what the
// reply target knows of it.
ChatMessage reply_record(const RootState& state, const ReplyTarget& target);
// The reply bar's target of a kept reply.
ReplyTarget reply_target_of(const ChatMessage& reply);

}  // namespace tovren::ui::composer

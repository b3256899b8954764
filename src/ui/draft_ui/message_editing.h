// The message editor of the open conversation: a correction of the user's own message or the
// confirmation of its deletion, opened from the message's menu or from the composer, and its
// submission, cancel and outcome. The handlers take the row's key (its event id, or "local:" and the
// transaction id of a row not yet sent) and look the message up when they run.
#pragma once

#include <cstdint>
#include <string>

#include "records/records.h"
#include "ui/session_port/message_changes.h"

namespace tovren::ui {

class RootUpdate;

namespace draft_ui {

// A correction can be sent for a sent message, or queued for one still sending by its transaction id.
bool can_be_corrected(const ChatMessage& message);

// Opens the editor on the message: a correction (`delete_mode` false) or the confirmation of its
// deletion. Does nothing when the message may not be changed that way.
void open_message_editor(RootUpdate& u, const std::string& row_key, bool delete_mode);
// The editor's Cancel: closes it whatever else is open.
void cancel_message_editor(RootUpdate& u);
// Submits the editor: the correction's text, or the deletion (the text is not used).
void submit_message_editor(RootUpdate& u, const std::string& text);
// The outcome of a submitted change, counted only for the editor that submitted it.
void apply_message_change(RootUpdate& u, port::MessageChange change, std::uint64_t generation);

}  // namespace draft_ui
}  // namespace tovren::ui

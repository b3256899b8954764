// The message editor's submit for a message the homeserver has not accepted yet, or one whose
// earlier correction still waits: the correction is queued in the drafts store (the editor closes at
// once) and goes out when the message has its event id.
#pragma once

#include <string>

namespace tovren::ui {

class RootUpdate;

namespace draft_ui {

// Whether the open editor's correction takes the queued way; the editor's message not sent yet, or
// a correction of it already queued.
bool correction_is_queued(const RootUpdate& u);
// Queues the correction `body` (trimmed) of the editor's message, closes the editor and saves.
// Without a loaded store the editor stays open with "Wait for saved drafts to load before saving
// this edit.".
void queue_message_edit(RootUpdate& u, const std::string& body);

}  // namespace draft_ui
}  // namespace tovren::ui

// The thread pane's reply composer runs through the room composer's code: each per-composer field
// of the root state exists for both, and work on the thread composer exchanges the two, runs, and
// exchanges them back within one update, so nothing outside the bracket sees them exchanged.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tovren::ui {

class RootUpdate;
struct RootState;

namespace composer {

// A conversation's key: the room id, or the room id, one NUL and the thread root.
std::string thread_conversation_key(const std::string& room_id, const std::optional<std::string>& thread_root);

// Exchanges the room composer's fields with the thread composer's (its own inverse).
void swap_thread_composer(RootState& state);

// Runs `action` against the thread pane's reply composer (directly inside an open bracket). False,
// with nothing run, while the pane lacks its room, its thread or its reply input.
bool with_thread_composer(RootUpdate& u, const std::function<void(RootUpdate&)>& action);

// Runs `build` with the thread pane's reply composer in the room composer's place (the render's
// bracket); not at all while the pane lacks its thread or its reply input.
void with_thread_slot(RootState& state, const std::function<void(RootState&)>& build);

// The reply field's text kept as the draft of the thread it shows (in the store too, whose
// attachments and reply for it stay); nothing while the field shows no thread.
void keep_thread_draft(RootState& state, const std::string& field_text);

// The pane's reply target kept with the draft of the thread the field shows (in the store too).
void keep_thread_reply(RootState& state);

// Run on every push with the reply field's current text. When the pane now shows another thread
// (or none), the text is kept as the draft of the thread it belonged to and the answer is what
// the field shows from now on: the new thread's draft, empty when it has none or no thread is open.
std::optional<std::string> follow_thread_pane(RootState& state, const std::string& field_text);

// The saved draft text of the thread the field shows (empty when none).
std::string shown_thread_draft(const RootState& state);

}  // namespace composer
}  // namespace tovren::ui

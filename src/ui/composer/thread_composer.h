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

}  // namespace composer
}  // namespace tovren::ui

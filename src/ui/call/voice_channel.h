// Joining and leaving voice channels from the window: the checks before a join, the status line
// while the call controller's tasks run, and the call session of each signed-in session.
#pragma once

#include <optional>
#include <string>

namespace tovren::ui {
class Tovren;
}

namespace tovren::ui::call {

inline constexpr const char* connect_before_voice_text = "Connect before joining voice";
inline constexpr const char* presence_cleanup_text = "Finishing voice presence cleanup; try again in a moment";

// Joins the voice channel `room_id` (none: the room of the current call again).
void join_voice_channel_from_ui(Tovren& root, const std::optional<std::string>& room_id);
// Leaves the current call; without one nothing changes.
void leave_voice_channel(Tovren& root);
// Connects the root's current session to the call controller; joining is allowed once done.
void connect_session_calls(Tovren& root);
// The session went away (signed out): its call is left and its adapter removed.
void disconnect_session_calls(Tovren& root);

}  // namespace tovren::ui::call

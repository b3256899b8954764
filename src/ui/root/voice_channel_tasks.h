// Joining and leaving voice channels from the window: the checks before a join, the status line
// while the call controller's tasks run, and the call session of each signed-in session.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tovren::ui {
class Tovren;
class RootUpdate;
}

namespace tovren::ui::call {

enum class CallViewerAction;

inline constexpr const char* connect_before_voice_text = "Connect before joining voice";
inline constexpr const char* presence_cleanup_text = "Finishing voice presence cleanup; try again in a moment";

// Joins the voice channel `room_id` (none: the room of the current call again).
void join_voice_channel_from_ui(Tovren& root, const std::optional<std::string>& room_id);
// Leaves the current call; without one nothing changes.
void leave_voice_channel(Tovren& root);
// Clears what the call stage showed (every video frame) and shows the call chat again; both a join
// and a leave start from it.
void reset_call_view(Tovren& root);
// The call controls' camera: the settings preview's camera is released first, then the call's
// camera is turned on or off; a failure shows on the status line.
void toggle_camera(Tovren& root);
// The call controls' screen share: a running or starting share ends, else the share picker opens
// for the current call.
void toggle_screen_share(Tovren& root);
// The share picker's "Choose screen or window": closes it and, while its call is still the current
// one, starts the screen share.
void continue_screen_share(Tovren& root);
// Starts the 66 ms refresh that copies the call's newest video frames into the root, unless it runs.
void start_call_video_refresh(Tovren& root);

// The pop-out call viewer: opens its window for the current call (or raises the open one), and
// runs a viewer button's request against the call as the controller holds it now.
void open_call_viewer_window(Tovren& root);
void apply_call_viewer_request(Tovren& root, CallViewerAction action, std::uint64_t viewer_call_id);

// Connects the root's current session to the call controller; joining is allowed once done.
void connect_session_calls(Tovren& root);
// The session went away (signed out): its call is left (its membership withdrawn) and its adapter
// removed; then `then` runs in an update of the root (a sign-out revokes the session only now).
void disconnect_session_calls(Tovren& root, std::function<void(RootUpdate&)> then = {});
// The call bar's failure banner was dismissed for attempt `call_id`.
void dismiss_call_error(Tovren& root, std::uint64_t call_id);
// The banner's "Room permissions": the room's settings on their Permissions tab, while the room is
// listed.
void open_room_permissions(Tovren& root, const std::string& room_id);

}  // namespace tovren::ui::call

/*
 * Sends the call bar's buttons to the call and user widget handlers as root updates. Where a
 * handler needs a room or a call attempt, the id is copied from the snapshot at the click, so the
 * update acts on what the user saw even if the bar is redrawn first.
 */
#include "ui/call/call_bar_view.h"

#include "ui/call/call_handlers.h"
#include "ui/user_widget/user_widget_handlers.h"

namespace tovren::ui {

void CallBar::join() {
  run([room_id = snapshot_.room_id](RootUpdate& u) { call::join_room_call(u, room_id); });
}
void CallBar::toggleMute() {
  run([](RootUpdate& u) { call::toggle_call_mute(u); });
}
void CallBar::toggleDeafen() {
  run([](RootUpdate& u) { call::toggle_call_deafen(u); });
}
void CallBar::toggleCamera() {
  run([](RootUpdate& u) { user_widget::toggle_camera(u); });
}
void CallBar::toggleScreenShare() {
  run([](RootUpdate& u) { user_widget::toggle_screen_share(u); });
}
void CallBar::hangUp() {
  run([](RootUpdate& u) { call::hang_up(u); });
}
void CallBar::popOut() {
  run([](RootUpdate& u) { call::open_call_viewer(u); });
}
void CallBar::dismissFailure() {
  // Without a failure there is no attempt id to pass on, and reading one from the empty optional
  // would be undefined.
  if (!snapshot_.failure) return;
  run([call_id = snapshot_.failure->call_id](RootUpdate& u) { call::dismiss_call_failure(u, call_id); });
}

void CallBar::openFailurePermissions() {
  if (!failure_permissions_shown()) return;
  run([room_id = snapshot_.room_id](RootUpdate& u) { call::open_failure_permissions(u, room_id); });
}

}  // namespace tovren::ui

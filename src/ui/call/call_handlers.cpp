/*
 * Turns the call buttons into requests on the root update, or hands them to the user widget's
 * handlers so that both places act alike. Ids travel with the requests because the call or the
 * room list may have changed by the time they are carried out.
 */
#include "ui/call/call_handlers.h"

#include "ui/user_widget/user_widget_handlers.h"

namespace tovren::ui::call {

void apply_call_viewer_action(RootUpdate& u, CallViewerAction action, std::uint64_t viewer_call_id,
                              std::uint64_t current_call_id, const CallSnapshot& call) {
  // A viewer left open on an ended or replaced call attempt acts on nothing.
  if (viewer_call_id != current_call_id || call.phase == CallPhase::Idle) return;
  switch (action) {
    case CallViewerAction::Mute: user_widget::toggle_mute(u); break;
    case CallViewerAction::Deafen: user_widget::toggle_deafen(u); break;
    // Leaving needs the call as it is now, while mute and deafen are plain toggles that need only
    // the update.
    case CallViewerAction::Leave: user_widget::leave_call(u, call); break;
  }
}

void request_call_viewer_action(RootUpdate& u, CallViewerAction action, std::uint64_t viewer_call_id) {
  // Only the viewer's own attempt id is sent; the current one is not known here and is compared in
  // apply_call_viewer_action.
  u.request(effect::CallViewerRequest{action, viewer_call_id});
}

void open_call_viewer(RootUpdate& u) {
  u.request(effect::OpenCallViewer{});
}

namespace {
void toggle_room_call(RootUpdate& u, std::optional<std::string> room_id) {
  u.request(effect::JoinVoiceChannel{std::move(room_id)});
}
}  // namespace

void join_room_call(RootUpdate& u, const std::string& room_id) {
  // The room is looked up when the update runs, not at the click; an unlisted room is passed on as
  // no room id instead of a stale one.
  toggle_room_call(u, u.state.room_by_id(room_id) ? std::optional<std::string>(room_id) : std::nullopt);
}

void hang_up(RootUpdate& u) { u.request(effect::Call{effect::CallAction::Leave}); }

void toggle_call_mute(RootUpdate& u) { user_widget::toggle_mute(u); }
void toggle_call_deafen(RootUpdate& u) { user_widget::toggle_deafen(u); }

void dismiss_call_failure(RootUpdate& u, std::uint64_t call_id) {
  u.request(effect::DismissCallError{call_id});
}

void open_failure_permissions(RootUpdate& u, const std::string& room_id) {
  if (!u.state.room_by_id(room_id)) return;
  u.request(effect::OpenRoomPermissions{room_id});
}

}  // namespace tovren::ui::call

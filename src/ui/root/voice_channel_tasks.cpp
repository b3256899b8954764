// The root side of joining and leaving voice channels (ui/root/voice_channel_tasks.h): the tasks that run
// the call controller's operations and show their outcome on the status line.
#include "ui/root/voice_channel_tasks.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

#include "call/call_operations.h"
#include "ui/app/room_rules.h"
#include "ui/app/state/dialogs_state.h"
#include "ui/dialogs/room_settings/room_settings_handlers.h"
#include "ui/root/tovren.h"
#include "ui/settings/media_devices.h"

namespace tovren::ui::call {

namespace {

// Shows the outcome of a join on the status line, while the root still exists. A join of the call
// the user is already in keeps that call as it runs: nothing is reconnected and nothing changes
// for the others in it.
QCoro::Task<void> run_join(QPointer<Tovren> root, std::shared_ptr<CallController> controller, CallRoom room,
                           bool already_in_call) {
  if (!already_in_call) co_await join_voice_channel(controller, room);
  if (!root) co_return;
  const CallSnapshot call = controller->snapshot_call_state();
  if (call.phase == CallPhase::Connected && call.call_room_id == room.room_id) root->apply_participant_volumes_to_call();
  if (!already_in_call) root->state().status_text = call_status_text(call, room.room_name);
  root->push_region_snapshots();
}

QCoro::Task<void> run_leave(QPointer<Tovren> root, std::shared_ptr<CallController> controller, std::string name) {
  co_await leave_call(controller);
  if (!root) co_return;
  root->state().status_text = "Left " + name;
  root->push_region_snapshots();
}

}  // namespace

void reset_call_view(Tovren& root) {
  CallVideoState& video = root.state().call_video;
  video.camera.reset();
  video.remote_cameras.clear();
  video.screen_share.reset();
  video.remote_screen_shares.clear();
  root.reset_call_chat();
}

void join_voice_channel_from_ui(Tovren& root, const std::optional<std::string>& room_id) {
  RootState& state = root.state();
  settings::stop_microphone_test(state);
  if (!state.session) {
    state.status_text = connect_before_voice_text;
    root.push_region_snapshots();
    return;
  }
  if (!state.call_session_ready) {
    state.status_text = presence_cleanup_text;
    root.push_region_snapshots();
    return;
  }
  const std::shared_ptr<CallController>& controller = root.shared_call_controller();
  const CallSnapshot call = controller->snapshot_call_state();
  const std::optional<std::string> id = room_id ? room_id : call.call_room_id;
  const RoomSummary* room = id ? state.room_by_id(*id) : nullptr;
  if (!room) return;
  // Activating the call the user is in keeps it, and the volumes chosen for its people.
  const bool already_in_call = call.phase != CallPhase::Idle && call.call_room_id == room->id;
  reset_call_view(root);
  CallRoom joining{room->id, room_display_name(state, *room), room->participants, room->kind};
  if (!already_in_call) {
    root.clear_participant_volumes();
    state.status_text = "Connecting to Element Call for " + room->name + "…";
  }
  start_call_video_refresh(root);
  root.push_region_snapshots();
  run_join(QPointer<Tovren>(&root), controller, std::move(joining), already_in_call);
}

void leave_voice_channel(Tovren& root) {
  const std::shared_ptr<CallController>& controller = root.shared_call_controller();
  const CallSnapshot call = controller->snapshot_call_state();
  if (call.phase == CallPhase::Idle) return;
  const std::string name = call.call_room_name.value_or("call");
  reset_call_view(root);
  root.state().status_text = "Leaving " + name + "…";
  root.push_region_snapshots();
  run_leave(QPointer<Tovren>(&root), controller, name);
}

void connect_session_calls(Tovren& root) {
  auto session = root.state().session;
  if (!session) return;
  root.state().call_session_ready = false;
  auto run = [](QPointer<Tovren> root, std::shared_ptr<CallController> controller, SessionHandle session) -> QCoro::Task<void> {
    co_await connect_call_session(controller, session);
    // Only the session the root still holds becomes ready.
    if (root && root->state().session == session) root->state().call_session_ready = true;
  };
  run(QPointer<Tovren>(&root), root.shared_call_controller(), std::move(session));
}

void disconnect_session_calls(Tovren& root, std::function<void(RootUpdate&)> then) {
  auto run = [](QPointer<Tovren> root, std::shared_ptr<CallController> controller,
                std::function<void(RootUpdate&)> then) -> QCoro::Task<void> {
    co_await disconnect_call_session(controller);
    if (!root) co_return;
    root->push_region_snapshots();
    if (then) root->update(then);
  };
  run(QPointer<Tovren>(&root), root.shared_call_controller(), std::move(then));
}

void dismiss_call_error(Tovren& root, std::uint64_t call_id) {
  root.shared_call_controller()->dismiss_call_error(call_id);
  root.push_region_snapshots();
}

void open_room_permissions(Tovren& root, const std::string& room_id) {
  root.update([&room_id](RootUpdate& u) {
    if (!u.state.room_by_id(room_id)) return;
    room_settings::open_room_settings(u, room_id);
    room_settings::choose_tab(u, room_settings::tab_permissions);
  });
}

}  // namespace tovren::ui::call

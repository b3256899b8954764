// The effects that leave the step: the services' requests, work of its own, the root's work on
// itself, the session's loops, and another family's handler run as a step of its own.
#include "ui/dialogs/room_settings/room_settings_handlers.h"
#include "ui/dialogs/space/space_dialog_handlers.h"
#include "ui/dialogs/verification/verification_handlers.h"
#include "ui/links/link_handlers.h"
#include "ui/profile_popup/profile_popup_handlers.h"
#include "ui/rail/rail_handlers.h"
#include "ui/room/pins_handlers.h"
#include "ui/root/effect_groups.h"
#include "ui/root/session_loops.h"
#include "ui/root/tovren.h"
#include "ui/settings/settings_window_handlers.h"
#include "ui/sidebar/sidebar_handlers.h"
#include "ui/timeline/history_jump.h"
#include "ui/timeline/timeline_handlers.h"

namespace tovren::ui {

// Each request becomes a signal of the root, so the work is done by whatever is connected to that
// signal. The action decides which ids count: CopyLink and Leave read room_id, RefreshSpace reads
// space_id, and RemoveFromSpace reads both. The switch has no default, so a new action needs its
// own case here or it emits nothing.
void StepEffects::operator()(effect::RoomRequest& e) const {
  switch (e.action) {
    case effect::RoomAction::CopyLink: emit root.roomLinkCopyRequested(e.room_id); break;
    case effect::RoomAction::Leave: emit root.leaveRoomRequested(e.room_id); break;
    case effect::RoomAction::RemoveFromSpace: emit root.removeFromSpaceRequested(e.room_id, e.space_id); break;
    case effect::RoomAction::RefreshSpace: emit root.spaceRefreshRequested(e.space_id); break;
  }
}

// The work is handed a RootLink made from the root, where OnRoot below passes the root itself.
void StepEffects::operator()(effect::StartWork& e) const { e.start(RootLink(root)); }

void StepEffects::operator()(effect::OnRoot& e) const { e.work->run(root); }

void StepEffects::operator()(effect::StartSessionLoops& e) const { run_session_loops(root, e.session); }

// the timeline's own view actions
void StepEffects::operator()(effect::HighlightMessage& e) const {
  // The id is moved into the function, which leaves the effect without it: an effect of this kind
  // can be run once.
  root.update([event_id = std::move(e.event_id)](RootUpdate& u) { timeline::highlight_message(u, event_id); });
}

void StepEffects::operator()(effect::ShowNewestMessages&) const {
  // The test is made inside the new step, so it goes by the state at the time the step runs and
  // not by the state when the effect was queued.
  root.update([](RootUpdate& u) {
    if (timeline::in_history_window(u.state)) timeline::return_to_live_timeline(u);
    else timeline::jump_to_latest(u);
  });
}

// conversation
void StepEffects::operator()(effect::OpenMessageLink& e) const {
  // The function borrows the effect by reference, here and in the handlers below. That holds as
  // long as update() runs it before returning; a deferred run would need its own copy, as
  // HighlightMessage takes.
  root.update([&e](RootUpdate& u) { links::open_link(u, e.link, e.x, e.y); });
}

void StepEffects::operator()(effect::OpenSenderProfile& e) const {
  root.update([&e](RootUpdate& u) { profile_popup::open_sender_profile(u, e.user_id, e.name, e.x, e.y); });
}

void StepEffects::operator()(effect::OpenRoomSettings& e) const {
  root.update([&e](RootUpdate& u) { room_settings::open_room_settings(u, e.room_id); });
}

void StepEffects::operator()(effect::SetMessagePin& e) const {
  // The direction comes from e.unpin, as recorded when the effect was queued; this handler does
  // not look up whether the message is pinned now.
  root.update([&e](RootUpdate& u) { room::toggle_message_pin(u, e.room_id, e.event_id, e.unpin); });
}

// the side panels, the settings window and the session's start
void StepEffects::operator()(effect::OpenUserProfile& e) const {
  root.update([&e](RootUpdate& u) { profile_popup::open_user_profile(u, e.member, e.x, e.y, e.room_id); });
}

void StepEffects::operator()(effect::OpenAddSpaceMenu&) const {
  // Both changes belong to one step, with the dialog opened before the tooltip is dealt with.
  root.update([](RootUpdate& u) {
    space_dialog::open_space_dialog(u, space_dialog::add_space_menu);
    rail::cover_tooltip_with_space_menu(u);
  });
}

void StepEffects::operator()(effect::LeaveRoom& e) const {
  root.update([&e](RootUpdate& u) { sidebar::leave_room(u, e.room_id); });
}

void StepEffects::operator()(effect::RequestDeviceVerification& e) const {
  root.update([&e](RootUpdate& u) { verification::request_device_verification(u, e.device_id); });
}

void StepEffects::operator()(effect::OpenEncryptionSettings&) const {
  root.update([](RootUpdate& u) { settings::refresh_devices(u); });
}

}  // namespace tovren::ui

#include "ui/user_widget/user_widget_handlers.h"

#include "ui/root/room_rules.h"
#include "ui/root/tovren.h"

namespace tovren::ui::user_widget {

void leave_call(RootUpdate& u, const CallSnapshot& call) {
  if (call.phase == CallPhase::Idle) return;
  const RoomSummary* room = call.call_room_id ? u.state.room_by_id(*call.call_room_id) : nullptr;
  const std::string name = room ? room_display_name(u.state, *room) : std::string();
  u.state.status_text = "Leaving " + (name.empty() ? std::string("call") : name) + "…";
  u.effect([](Tovren& t) { emit t.leaveCallRequested(); });
}

void toggle_camera(RootUpdate& u) {
  if (!u.state.session) return;  // the camera belongs to a call, which needs a session
  u.effect([](Tovren& t) { emit t.cameraToggleRequested(); });
}

void toggle_screen_share(RootUpdate& u) {
  u.effect([](Tovren& t) { emit t.screenShareToggleRequested(); });
}

void toggle_mute(RootUpdate& u) {
  u.effect([](Tovren& t) {
    t.call_controller().with_state([](CallState& s) {
      if (!s.local_audio.deafened) s.local_audio.muted = !s.local_audio.muted;
      return 0;
    });
    t.push_region_snapshots();
  });
}

void toggle_deafen(RootUpdate& u) {
  u.effect([](Tovren& t) {
    t.call_controller().with_state([](CallState& s) {
      s.local_audio.deafened = !s.local_audio.deafened;
      return 0;
    });
    t.push_region_snapshots();
  });
}

void toggle_device_menu(RootUpdate& u, DeviceMenu menu) {
  UserWidgetState& widget = u.state.user_widget;
  if (widget.open_device_menu == menu) {
    widget.open_device_menu.reset();
    return;
  }
  widget.open_device_menu = menu;
  if (widget.device_refresh_running) return;
  widget.device_refresh_running = true;
  ++widget.device_refresh_generation;
  u.effect([generation = widget.device_refresh_generation](Tovren& t) { emit t.deviceListRefreshRequested(generation); });
}

}  // namespace tovren::ui::user_widget

#include "ui/user_widget/user_widget_view.h"

#include "ui/avatar/avatar_items.h"
#include "ui/root/tovren.h"
#include "ui/user_widget/user_widget_handlers.h"

namespace tovren::ui {

bool UserWidget::set_snapshot(UserWidgetSnapshot next, RenderCause cause) {
  return apply_snapshot(snapshot_, std::move(next), cause, [](const UserWidgetSnapshot&) {});
}

QVariant UserWidget::avatar() const { return avatar::avatar_variant(snapshot_.avatar); }

void UserWidget::toggleMute() {
  run([](RootUpdate& u) { user_widget::toggle_mute(u); });
}
void UserWidget::toggleDeafen() {
  run([](RootUpdate& u) { user_widget::toggle_deafen(u); });
}
void UserWidget::leaveCall() {
  auto* root = qobject_cast<Tovren*>(parent());
  if (!root) return;
  CallSnapshot call = root->call_controller().snapshot_call_state();
  run([&](RootUpdate& u) { user_widget::leave_call(u, call); });
}

void UserWidget::toggleCamera() {
  run([](RootUpdate& u) { user_widget::toggle_camera(u); });
}
void UserWidget::toggleScreenShare() {
  run([](RootUpdate& u) { user_widget::toggle_screen_share(u); });
}
void UserWidget::toggleAudioMenu(DeviceMenu menu) {
  run([menu](RootUpdate& u) { user_widget::toggle_device_menu(u, menu); });
}

}  // namespace tovren::ui

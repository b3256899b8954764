/*
 * Connects the widget's stored snapshot to Qt. set_snapshot takes in a new snapshot, and the
 * getters convert its fields to Qt types on each read, partly through the builder's text
 * functions. In the other direction, the slots pass a closure to run, which hands the matching
 * handler a RootUpdate. The slots do not write snapshot_ themselves, so a changed control appears
 * once a new snapshot arrives.
 */
#include "ui/user_widget/user_widget_view.h"

#include "ui/labels/status_marks.h"

#include "ui/pickers/menu_entry_item.h"

#include "ui/avatar/avatar_items.h"
#include "ui/app/root_access.h"
#include "ui/user_widget/user_widget_builder.h"
#include "ui/user_widget/user_widget_handlers.h"
#include "ui/settings/settings_window_handlers.h"

namespace tovren::ui {

bool UserWidget::set_snapshot(UserWidgetSnapshot next, RenderCause cause) {
  return apply_snapshot(snapshot_, std::move(next), cause, [](const UserWidgetSnapshot&) {});
}

QVariant UserWidget::avatar() const { return avatar::avatar_variant(snapshot_.avatar); }
QString UserWidget::initial() const { return qstr(own_avatar_initial(snapshot_.display_name)); }
QString UserWidget::status_text() const { return qstr(user_widget_status_text(snapshot_)); }
QString UserWidget::voice_status() const { return qstr(voice_status_text(snapshot_)); }
QString UserWidget::encryption_text() const { return qstr(media_encryption_text(snapshot_.media_encryption)); }
// The ui:: qualifier is needed: inside the class the plain name finds this method, which hides the
// free function.
int UserWidget::encryption_state() const { return static_cast<int>(ui::encryption_state(snapshot_.media_encryption)); }

// Offline and Unknown share the grey after the switch. There is no default case, so a compiler
// that warns about unhandled enumerators can point out a new presence here.
QColor UserWidget::presence_color() const {
  switch (snapshot_.presence) {
    case MemberPresence::Online: return QColor(0x23A559);
    case MemberPresence::Unavailable: return QColor(0xF0B232);
    case MemberPresence::Offline:
    case MemberPresence::Unknown: break;
  }
  return QColor(0x80848E);
}

namespace {
// Copies the look field by field into the Qt-facing type. A field added to AudioControlLook
// reaches the view only if it is copied here too.
AudioControl control_of(const AudioControlLook& look) {
  AudioControl c;
  c.group_id = qstr(look.group_id);
  c.toggle_id = qstr(look.toggle_id);
  c.chevron_id = qstr(look.chevron_id);
  c.toggle_label = qstr(look.toggle_label);
  c.chevron_label = qstr(look.chevron_label);
  c.icon = qstr(look.icon);
  c.chevron_icon = qstr(look.chevron_icon);
  c.active = look.active;
  c.menu_open = look.menu_open;
  return c;
}
}  // namespace

AudioControl UserWidget::input_control() const { return control_of(audio_control_look(snapshot_, DeviceMenu::Input)); }
AudioControl UserWidget::output_control() const { return control_of(audio_control_look(snapshot_, DeviceMenu::Output)); }

void UserWidget::toggleMute() {
  run([](RootUpdate& u) { user_widget::toggle_mute(u); });
}
void UserWidget::toggleDeafen() {
  run([](RootUpdate& u) { user_widget::toggle_deafen(u); });
}
void UserWidget::leaveCall() {
  // The cast gives null when there is no parent or the parent is not a RootAccess; the click then
  // does nothing.
  auto* root = dynamic_cast<RootAccess*>(parent());
  if (!root) return;
  // Fetched at the click because the widget's own snapshot carries no call phase or room id, which
  // leave_call needs.
  CallSnapshot call = root->call_snapshot();
  // call is captured by reference, so the closure is valid only until this method returns.
  run([&](RootUpdate& u) { user_widget::leave_call(u, call); });
}

void UserWidget::toggleCamera() {
  run([](RootUpdate& u) { user_widget::toggle_camera(u); });
}
void UserWidget::toggleScreenShare() {
  run([](RootUpdate& u) { user_widget::toggle_screen_share(u); });
}
QVariantList UserWidget::share_frame_rates() const { return menu_entry_items(snapshot_.share_picker.frame_rates); }
QVariantList UserWidget::share_resolutions() const { return menu_entry_items(snapshot_.share_picker.resolutions); }

void UserWidget::closeSharePicker() {
  run([](RootUpdate& u) { user_widget::close_share_picker(u); });
}
void UserWidget::continueScreenShare() {
  run([](RootUpdate& u) { user_widget::continue_screen_share(u); });
}
void UserWidget::toggleShareSettings() {
  run([](RootUpdate& u) { user_widget::toggle_share_settings(u); });
}
// The index is a position in the list share_frame_rates returns, not a frame rate, so both must
// read the same entries in the same order.
void UserWidget::chooseShareFrameRate(int index) {
  const auto& entries = snapshot_.share_picker.frame_rates;
  // With three entries 0 to 2 pass, while -1 and 3 are ignored; an empty list accepts nothing.
  if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) return;
  // The value is copied into the closure, which then does not depend on the entries staying in
  // place if the snapshot is replaced.
  run([rate = entries[static_cast<std::size_t>(index)].value](RootUpdate& u) { user_widget::set_share_frame_rate(u, rate); });
}
void UserWidget::chooseShareResolution(int index) {
  const auto& entries = snapshot_.share_picker.resolutions;
  // The same bounds rule as for the frame rate, against the resolution list.
  if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) return;
  run([resolution = entries[static_cast<std::size_t>(index)].value](RootUpdate& u) {
    user_widget::set_share_resolution(u, resolution);
  });
}

// Unlike openVoiceSettings, this does not select a page itself after opening the settings.
void UserWidget::openSettings() {
  run([](RootUpdate& u) { settings::open_media_settings(u); });
}
void UserWidget::openVoiceSettings() {
  run([](RootUpdate& u) { user_widget::open_voice_settings(u); });
}
// Takes the wanted state rather than flipping the current one, so repeating a call with the same
// value asks for the same mode.
void UserWidget::setQuickPushToTalk(bool on) {
  run([on](RootUpdate& u) { user_widget::set_quick_push_to_talk(u, on); });
}
void UserWidget::toggleAudioMenu(DeviceMenu menu) {
  run([menu](RootUpdate& u) { user_widget::toggle_device_menu(u, menu); });
}

}  // namespace tovren::ui

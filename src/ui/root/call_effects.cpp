// The call's effects: the call itself, its viewer and failures, the media devices and push-to-talk.
#include "call/call_media.h"
#include "ui/ptt/ptt_handlers.h"
#include "ui/root/call_failure_notice_tasks.h"
#include "ui/root/effect_groups.h"
#include "ui/root/incoming_call_tasks.h"
#include "ui/root/media_settings_apply.h"
#include "ui/root/tovren.h"
#include "ui/root/voice_channel_tasks.h"
#include "ui/settings/media_devices.h"

namespace tovren::ui {

// Mute and deafen are the two cases that break to the push at the end, as the controller calls
// here do nothing else about the views. The camera and screen share functions push snapshots
// themselves, at the start and again when their tasks finish.
void CallEffects::operator()(effect::Call& e) const {
  switch (e.action) {
    case effect::CallAction::Leave: call::leave_voice_channel(root); return;
    case effect::CallAction::ToggleCamera:
      // Emitted before the toggle, so a directly connected slot runs while a camera preview from
      // the settings is still in place. It is also emitted in demo mode, where toggle_camera
      // returns without doing anything.
      emit root.cameraToggleRequested();
      call::toggle_camera(root);
      return;
    case effect::CallAction::ToggleScreenShare:
      emit root.screenShareToggleRequested();
      call::toggle_screen_share(root);
      return;
    // Second half of starting a share: the toggle opened the picker and noted the call's id, and
    // this starts sharing only if that call is still the current one.
    case effect::CallAction::ContinueScreenShare: call::continue_screen_share(root); return;
    case effect::CallAction::AnswerIncoming: call::answer_incoming_call(root); return;
    case effect::CallAction::DeclineIncoming: call::decline_incoming_call(root); return;
    case effect::CallAction::ToggleMute: root.call_controller().toggle_mute(); break;
    case effect::CallAction::ToggleDeafen: root.call_controller().toggle_deafen(); break;
  }
  root.push_region_snapshots();
}

void CallEffects::operator()(effect::JoinVoiceChannel& e) const { call::join_voice_channel_from_ui(root, e.room_id); }

void CallEffects::operator()(effect::OpenCallViewer&) const { call::open_call_viewer_window(root); }

// The id is that of the call the viewer was opened for; it is compared against the controller's
// current call, so a viewer that outlives its call can be told apart.
void CallEffects::operator()(effect::CallViewerRequest& e) const { call::apply_call_viewer_request(root, e.action, e.viewer_call_id); }

void CallEffects::operator()(effect::DismissCallError& e) const { call::dismiss_call_error(root, e.call_id); }

void CallEffects::operator()(effect::OpenRoomPermissions& e) const { call::open_room_permissions(root, e.room_id); }

void CallEffects::operator()(effect::CallFailurePressed& e) const { act_on_call_failure(root, e.serial); }

void CallEffects::operator()(effect::ConnectSessionCalls&) const { call::connect_session_calls(root); }

// `then` is moved out of the effect, which is why the effect comes by non-const reference and must
// be carried out once only.
void CallEffects::operator()(effect::DisconnectSessionCalls& e) const { call::disconnect_session_calls(root, std::move(e.then)); }

void CallEffects::operator()(effect::RefreshDevices& e) const {
  settings::start_device_listing(root, e.generation);
  emit root.deviceListRefreshRequested(e.generation);
}

void CallEffects::operator()(effect::EndDeviceTests&) const {
  root.update([](RootUpdate& u) { settings::stop_microphone_test(u.state); });
}

void CallEffects::operator()(effect::MediaPreferencesChanged&) const {
  // The running call (its devices, volumes, processing, camera and share options) and the next one.
  apply_media_settings_from_window(root, false);
  emit root.mediaPreferencesChanged();
}

void CallEffects::operator()(effect::SetCallSounds& e) const { root.call_controller().set_call_sound_switches(e.sounds); }

void CallEffects::operator()(effect::PressPushToTalk& e) const {
  CallController& controller = root.call_controller();
  const LiveSettings& s = root.state().settings;
  // The hold is set, read back as the controller reports it, and written again after the mode
  // change, so it ends as it was read whatever the mode change does to it. If the controller
  // reports false after being given true, false is what gets restored.
  controller.set_push_to_talk_held(true);
  bool held = controller.local_audio_state().push_to_talk_held;
  controller.set_voice_input_mode(VoiceInputMode::PushToTalk, s.voice_activation_threshold, s.voice_silence_threshold,
                                  s.voice_hold_ms);
  controller.set_push_to_talk_held(held);
  // A press that arrives while the key already counts as held repeats the steps above but plays no
  // second tone.
  if (!e.was_held) controller.play_push_to_talk_tone(true);
}

void CallEffects::operator()(effect::PushToTalkReleaseTone&) const { root.call_controller().play_push_to_talk_tone(false); }

void CallEffects::operator()(effect::LetGoPushToTalk&) const {
  // The press forced push-to-talk mode, so the saved voice settings are applied again here, after
  // the hold has ended.
  root.call_controller().set_push_to_talk_held(false);
  ptt::apply_voice_settings(root.call_controller(), root.state().settings);
}

void CallEffects::operator()(effect::RebindPushToTalk&) const { emit root.pushToTalkRebindRequested(); }

}  // namespace tovren::ui

/*
 * Turns the root state, the call's snapshot and its live readings into one value that the Voice &
 * Video page draws from. build_voice_settings_snapshot is the way in; the helpers before it each
 * fill one part: a device chooser, the test's status line, the voice-activity block and the list
 * of people in the call. The inputs are const references and nothing is kept between calls, so the
 * result depends on the arguments alone.
 */
#include <algorithm>

#include "ui/app/root_state.h"
#include "ui/settings/camera_devices.h"
#include "ui/settings/media_devices.h"
#include "ui/settings/voice_settings_snapshot.h"

namespace tovren::ui {

namespace {

// The number selects the device list, the saved choice and the label alike: 0, 1, and anything
// else as the camera. The order of the entries matters, because the view's chooseDevice gets back
// only a position in them.
DeviceChooserSnapshot chooser(const RootState& state, int kind) {
  const VoiceSettingsState& v = state.voice_settings;
  const MediaPreferences& media = state.settings.media_preferences;
  const std::vector<DeviceChoice>& devices = kind == 0 ? v.microphones : kind == 1 ? v.speakers : v.cameras;
  const std::optional<DeviceChoice>& choice = kind == 0 ? media.microphone : kind == 1 ? media.speaker : media.camera;
  DeviceChooserSnapshot c;
  c.kind = kind;
  c.label = kind == 0 ? "Microphone" : kind == 1 ? "Speaker" : "Camera";
  c.text = settings::device_chooser_text(choice, devices, v.devices_refreshing);
  c.refreshing = v.devices_refreshing;
  c.enabled = !state.media_change_in_progress;
  c.entries = pickers::device_menu(devices, choice);
  return c;
}

std::string test_status(const MicrophoneTestState& test) {
  // Asked first, so a test that is still opening shows this text even if a session is already
  // held.
  if (test.kind == MicrophoneTestKind::EchoTest) return "Opening your microphone and speakers…";
  if (test.echo_session)
    return "Speak normally — input level " + std::to_string(test.level) +
           "%. Your microphone is muted to the call during this test.";
  return "Hear a 1-second delayed echo. Your microphone is temporarily muted to the call during the test.";
}

VoiceActivitySnapshot voice_activity(const RootState& state, std::uint8_t call_level) {
  const LiveSettings& s = state.settings;
  VoiceActivitySnapshot va;
  va.shown = s.voice_input_mode == VoiceInputMode::VoiceActivity;
  // In another input mode the block keeps its defaults, so a changed threshold leaves this part
  // equal to the one before.
  if (!va.shown) return va;
  va.hold_text = std::to_string(s.voice_hold_ms) + " ms";
  va.silence_text = std::to_string(s.voice_silence_threshold) + "%";
  va.threshold_text = std::to_string(s.voice_activation_threshold) + "%";
  // A call level of 0 counts as no reading: with 0 from the call and 30 from the test the bar
  // shows 30, with 12 from the call it shows 12.
  va.level = call_level != 0 ? call_level : state.voice_settings.microphone_test.level;
  va.silence = s.voice_silence_threshold;
  va.activation = s.voice_activation_threshold;
  // The bound is inclusive: with an activation of 50, a level of 50 transmits and 49 does not. The
  // silence threshold takes no part here.
  va.transmitting = va.level >= va.activation;
  return va;
}

std::vector<ParticipantVolumeSnapshot> people(const RoomSummary& room, const RootState& state,
                                              const std::map<std::string, std::int16_t>& volumes) {
  std::vector<ParticipantVolumeSnapshot> rows;
  // Rows keep the order of the room's participant ids.
  for (const std::string& id : room.participant_ids) {
    if (id == state.own_user_id) continue;
    const auto volume = volumes.find(id);
    const int percent = volume == volumes.end() ? 100 : volume->second;
    const auto member = std::ranges::find(room.members, id, &MemberSummary::user_id);
    // The id stands in when the person is not among the members or has an empty name. Both
    // branches name strings held by the room, so the reference stays valid until the row copies
    // the text.
    const std::string& name = member != room.members.end() && !member->name.empty() ? member->name : id;
    rows.push_back({id, name + ": " + std::to_string(percent) + "%", percent});
  }
  return rows;
}

}  // namespace

VoiceSettingsSnapshot build_voice_settings_snapshot(const RootState& state, const CallSnapshot& call,
                                                    const VoiceCallReadings& readings) {
  const VoiceSettingsState& v = state.voice_settings;
  const MicrophoneTestState& test = v.microphone_test;
  const MediaPreferences& media = state.settings.media_preferences;
  VoiceSettingsSnapshot snap;
  snap.microphone = chooser(state, 0);
  snap.speaker = chooser(state, 1);
  snap.camera = chooser(state, 2);
  // The window's own audio problem first, else what is wrong with the call's media.
  snap.problem = v.media_error ? v.media_error : call.media_problem;
  snap.refreshing = v.devices_refreshing;
  snap.refresh_label = v.devices_refreshing ? "Refreshing devices…" : "Refresh devices";
  snap.processing = {media.echo_cancellation_opt_in, media.noise_suppression_opt_in, media.automatic_gain};
  snap.processing_enabled = !state.media_change_in_progress;
  // The test counts as running from the request on, not just once its session is open; a level
  // monitor alone does not count.
  snap.test_running = test.echo_session || test.kind == MicrophoneTestKind::EchoTest;
  snap.test_button_text = test.kind == MicrophoneTestKind::EchoTest ? "Starting…" : test.echo_session ? "Stop Test" : "Mic Test";
  snap.test_button_label = snap.test_running ? "Stop microphone test" : "Test microphone";
  snap.test_status_error = test.error.has_value();
  // An error replaces the status text, and the flag set beside it tells the page which of the two
  // it got.
  snap.test_status = test.error ? *test.error : test_status(test);
  snap.test_level = test.level;
  snap.lit_bars = settings::lit_meter_bars(test.level);
  const CameraPreviewState& preview = v.camera_preview;
  snap.preview_button_text = settings::camera_preview_running(state) ? "Stop preview" : "Test video";
  // Both call conditions must hold: a camera switched on while the call is still connecting does
  // not turn the button off.
  snap.preview_enabled = !(call.phase == CallPhase::Connected && call.camera_on) && !state.media_change_in_progress;
  snap.camera_error = preview.error;
  // A frame that is still held keeps the picture shown after the preview has stopped.
  snap.preview_shown = settings::camera_preview_running(state) || preview.frame;
  snap.preview_frame = preview.frame;
  snap.voice_activity = voice_activity(state, readings.input_level);
  if (call.call_room_id) {
    const auto room = std::ranges::find(state.rooms, *call.call_room_id, &RoomSummary::id);
    // A room missing from the list leaves the section hidden; a room with nobody but the user
    // shows it with no rows.
    if (room != state.rooms.end()) {
      snap.people_shown = true;
      snap.people = people(*room, state, readings.participant_volumes);
    }
  }
  return snap;
}

}  // namespace tovren::ui

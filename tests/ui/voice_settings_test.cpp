// The audio half of the Voice & Video page without devices: the choosers' texts, the level meter,
// which listing result is kept, and what a device choice does to the saved preferences.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/audio.h"
#include "ui/app/root_update.h"
#include "ui/settings/camera_devices.h"
#include "ui/settings/media_devices.h"
#include "ui/settings/voice_activity.h"
#include "ui/settings/voice_settings_snapshot.h"

namespace tovren::ui::voice_settings_test {
namespace {

using settings::AudioDeviceKind;

const DeviceChoice headset{"pulseaudio:headset", "Headset"};
const DeviceChoice webcam_mic{"alsa:hw:1,0", "USB Microphone"};

TEST(DeviceChooserText, NamesTheChoiceAndMarksAGoneDeviceOnlyOutsideAListing) {
  struct Case {
    const char* what;
    std::optional<DeviceChoice> choice;
    std::vector<DeviceChoice> devices;
    bool refreshing;
    std::string text;
  };
  const Case cases[] = {
      {"no choice", std::nullopt, {headset}, false, "System default"},
      {"no choice while listing", std::nullopt, {}, true, "System default"},
      {"listed", headset, {webcam_mic, headset}, false, "Headset"},
      {"gone", headset, {webcam_mic}, false, "Headset (unavailable)"},
      {"empty list", headset, {}, false, "Headset (unavailable)"},
      {"gone but listing", headset, {}, true, "Headset"},
      // The id decides: the system renamed the device, the saved name still shows.
      {"renamed", headset, {{"pulseaudio:headset", "Headset (USB)"}}, false, "Headset"},
      {"same name, other id", DeviceChoice{"alsa:headset", "Headset"}, {headset}, false, "Headset (unavailable)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(settings::device_chooser_text(c.choice, c.devices, c.refreshing), c.text) << c.what;
}

TEST(MicrophoneMeter, LevelsAndLitBars) {
  struct Case {
    float rms;
    int level;
    int bars;
  };
  const Case cases[] = {{0.0f, 0, 0},      {-0.2f, 0, 0},   {0.0004f, 0, 0}, {0.0005f, 1, 0}, {0.05f, 50, 18},
                        {0.088f, 88, 31},  {0.089f, 89, 32}, {0.1f, 100, 36}, {0.7f, 100, 36}, {NAN, 0, 0}};
  for (const Case& c : cases) {
    const std::uint8_t level = settings::level_percent(c.rms);
    EXPECT_EQ(level, c.level) << c.rms;
    EXPECT_EQ(settings::lit_meter_bars(level), c.bars) << c.rms;
  }
}

TEST(DeviceListing, OneListingAtATimeAndOnlyTheNewestResultCounts) {
  RootState state;
  state.settings.media_preferences.microphone = headset;
  {
    RootUpdate u(state);
    settings::refresh_media_devices(u);
    settings::refresh_media_devices(u);  // one is running: nothing more starts
    ASSERT_EQ(u.effects.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<effect::RefreshDevices>(u.effects[0]));
    EXPECT_EQ(std::get<effect::RefreshDevices>(u.effects[0]).generation, 1u);
  }
  // While listing the saved device is not marked.
  EXPECT_EQ(build_voice_settings_snapshot(state).microphone.text, "Headset");
  EXPECT_TRUE(build_voice_settings_snapshot(state).microphone.refreshing);

  RootUpdate u(state);
  settings::apply_device_lists(u, 0, audio::AudioDeviceLists{{headset}, {}});  // an older listing
  EXPECT_TRUE(state.voice_settings.devices_refreshing);
  EXPECT_TRUE(state.voice_settings.microphones.empty());

  settings::apply_device_lists(u, 1, audio::AudioDeviceLists{{webcam_mic, headset}, {{"pulseaudio:speakers", "Speakers"}}});
  EXPECT_FALSE(state.voice_settings.devices_refreshing);
  const VoiceSettingsSnapshot snap = build_voice_settings_snapshot(state);
  EXPECT_EQ(snap.microphone.text, "Headset");
  ASSERT_EQ(snap.microphone.entries.size(), 3u);  // "System default" first, then the list's order
  EXPECT_EQ(snap.microphone.entries[0].label, "System default");
  EXPECT_FALSE(snap.microphone.entries[0].checked);
  EXPECT_EQ(snap.microphone.entries[1].label, "USB Microphone");
  EXPECT_TRUE(snap.microphone.entries[2].checked);
  EXPECT_EQ(snap.speaker.text, "System default");
  EXPECT_TRUE(snap.speaker.entries[0].checked);

  // A failed listing keeps the lists and says why.
  state.voice_settings.devices_refreshing = true;
  state.voice_settings.device_list_generation = 2;
  settings::apply_device_lists(u, 2, std::unexpected(Error("Could not list speakers", {"Connection refused"})));
  EXPECT_EQ(state.voice_settings.microphones.size(), 2u);
  EXPECT_EQ(build_voice_settings_snapshot(state).problem, "Could not list speakers: Connection refused");
  EXPECT_FALSE(state.voice_settings.devices_refreshing);
}

// A camera list that fails is the page's camera error, not an empty list: the cameras listed
// before stay, the audio lists of the same listing are applied beside it, and the next listing
// that works clears it.
TEST(DeviceListing, AFailedCameraListingIsTheCameraErrorBesideTheAudioLists) {
  const DeviceChoice desk{"desk", "Desk Camera"};
  RootState state;
  state.voice_settings.cameras = {desk};
  state.voice_settings.devices_refreshing = true;
  state.voice_settings.device_list_generation = 3;
  RootUpdate u(state);
  settings::apply_camera_list(u, 2, std::vector<DeviceChoice>{});  // an older listing
  EXPECT_EQ(state.voice_settings.cameras, std::vector<DeviceChoice>{desk});

  settings::apply_camera_list(u, 3, std::unexpected(Error("Could not list cameras; check OS camera permissions", {"EACCES"})));
  settings::apply_device_lists(u, 3, audio::AudioDeviceLists{{headset}, {}});
  EXPECT_EQ(state.voice_settings.cameras, std::vector<DeviceChoice>{desk});
  EXPECT_EQ(state.voice_settings.microphones, std::vector<DeviceChoice>{headset});
  VoiceSettingsSnapshot snap = build_voice_settings_snapshot(state);
  EXPECT_EQ(snap.camera_error, "Could not list cameras; check OS camera permissions: EACCES");
  EXPECT_EQ(snap.problem, std::nullopt);
  EXPECT_EQ(snap.camera.entries.size(), 2u);  // "System default" and the camera listed before

  state.voice_settings.device_list_generation = 4;
  settings::apply_camera_list(u, 4, std::vector<DeviceChoice>{});
  EXPECT_TRUE(state.voice_settings.cameras.empty());
  EXPECT_EQ(build_voice_settings_snapshot(state).camera_error, std::nullopt);
}

// The problem line: the window's own audio problem first, else what is wrong with the call's media;
// "Retry audio devices" opens the devices again (also a stream that went away) and lists them.
TEST(AudioProblemLine, TheWindowsOwnProblemComesBeforeTheCallsAndRetryReopensTheDevices) {
  struct Case {
    const char* what;
    std::optional<std::string> own;
    std::optional<std::string> call;
    std::optional<std::string> shown;
  };
  const std::string stopped = "Microphone stream stopped: gone. Reconnect the device or choose another microphone.";
  for (const Case& c : {Case{"nothing wrong", std::nullopt, std::nullopt, std::nullopt},
                        Case{"only the call's media", std::nullopt, stopped, stopped},
                        Case{"only the window's", "Could not list speakers", std::nullopt, "Could not list speakers"},
                        Case{"both", "Could not list speakers", stopped, "Could not list speakers"}}) {
    RootState state;
    state.voice_settings.media_error = c.own;
    CallSnapshot call;
    call.phase = CallPhase::Connected;
    call.media_problem = c.call;
    EXPECT_EQ(build_voice_settings_snapshot(state, call).problem, c.shown) << c.what;
  }

  RootState state;
  {
    RootUpdate u(state);
    settings::retry_audio_devices(u);
    ASSERT_EQ(u.effects.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<effect::MediaPreferencesChanged>(u.effects[0]));
    EXPECT_TRUE(std::holds_alternative<effect::RefreshDevices>(u.effects[1]));
  }
  // While a device change runs the button is off, and a retry only lists again.
  state.media_change_in_progress = true;
  state.voice_settings.devices_refreshing = false;
  EXPECT_FALSE(build_voice_settings_snapshot(state).processing_enabled);  // also the retry button's
  RootUpdate u(state);
  settings::retry_audio_devices(u);
  ASSERT_EQ(u.effects.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<effect::RefreshDevices>(u.effects[0]));
}

TEST(DeviceChoice, IsSavedAndADeviceChangeEndsTheTest) {
  RootState state;
  state.voice_settings.microphone_test.kind = MicrophoneTestKind::EchoTest;  // opening
  {
    RootUpdate u(state);
    settings::choose_media_device(u, AudioDeviceKind::Speaker, headset);
    EXPECT_TRUE(u.settings_save);
  }
  EXPECT_EQ(state.settings.media_preferences.speaker, headset);
  EXPECT_FALSE(state.settings.media_preferences.microphone);
  EXPECT_FALSE(settings::microphone_test_running(state));

  // The same id under a new name: saved with it, a starting test goes on.
  state.voice_settings.microphone_test.kind = MicrophoneTestKind::EchoTest;
  {
    RootUpdate u(state);
    settings::choose_media_device(u, AudioDeviceKind::Speaker, DeviceChoice{headset.id, "Headset (USB)"});
  }
  EXPECT_EQ(state.settings.media_preferences.speaker->name, "Headset (USB)");
  EXPECT_TRUE(settings::microphone_test_running(state));

  // Back to the system default.
  {
    RootUpdate u(state);
    settings::choose_media_device(u, AudioDeviceKind::Speaker, std::nullopt);
  }
  EXPECT_FALSE(state.settings.media_preferences.speaker);
  EXPECT_FALSE(settings::microphone_test_running(state));

  // Nothing changes while a device change is being applied.
  state.media_change_in_progress = true;
  RootUpdate u(state);
  settings::choose_media_device(u, AudioDeviceKind::Microphone, headset);
  EXPECT_FALSE(state.settings.media_preferences.microphone);
  EXPECT_FALSE(u.settings_save);
}

TEST(MicrophoneTest, ButtonTextsAndStatusFollowTheTest) {
  RootState state;
  auto snap = [&] { return build_voice_settings_snapshot(state); };
  EXPECT_EQ(snap().test_button_text, "Mic Test");
  EXPECT_EQ(snap().test_button_label, "Test microphone");
  EXPECT_EQ(snap().test_status,
            "Hear a 1-second delayed echo. Your microphone is temporarily muted to the call during the test.");
  {
    RootUpdate u(state);
    settings::toggle_microphone_test(u);
    EXPECT_EQ(u.effects.size(), 1u);  // the opening, on the root
  }
  EXPECT_EQ(snap().test_button_text, "Starting…");
  EXPECT_EQ(snap().test_button_label, "Stop microphone test");
  EXPECT_EQ(snap().test_status, "Opening your microphone and speakers…");
  const std::uint64_t opening = state.voice_settings.microphone_test.generation;

  // "Starting…" stops the test; the late opening is then dropped.
  {
    RootUpdate u(state);
    settings::toggle_microphone_test(u);
    EXPECT_TRUE(u.effects.empty());
    settings::microphone_test_opened(u, opening, std::unexpected(Error("late")));
  }
  EXPECT_EQ(snap().test_button_text, "Mic Test");
  EXPECT_FALSE(snap().test_status_error);

  // A failed opening shows its text, which stays until the next start; the call sends the
  // microphone again from the failure on.
  {
    RootUpdate u(state);
    settings::toggle_microphone_test(u);
    EXPECT_TRUE(settings::microphone_test_mutes_call(state)) << "the echo test mutes the call from its start";
    settings::microphone_test_opened(u, state.voice_settings.microphone_test.generation,
                                     std::unexpected(Error("No default microphone is available.")));
  }
  EXPECT_FALSE(settings::microphone_test_mutes_call(state));
  EXPECT_EQ(snap().test_status, "Microphone test: No default microphone is available.");
  EXPECT_TRUE(snap().test_status_error);
  EXPECT_EQ(snap().test_button_text, "Mic Test");
  RootUpdate u(state);
  settings::toggle_microphone_test(u);
  EXPECT_FALSE(snap().test_status_error);
  EXPECT_TRUE(settings::microphone_test_mutes_call(state));
  settings::stop_microphone_test(state);
  EXPECT_FALSE(settings::microphone_test_mutes_call(state)) << "a stop sends the microphone again";
}

// The level test is not run beside a call: refused (and nothing shown) while one connects or runs,
// its opened devices let go when a call began while they opened, and ended at the first poll after
// a call began. The echo test goes on, muted to the call.
TEST(MicrophoneTest, TheLevelTestGivesWayToACall) {
  RootState state;
  state.main_view = MainView::Settings;
  state.settings_window.settings_page = SettingsPage::VoiceVideo;
  {
    RootUpdate u(state);
    settings::start_microphone_test(u, false, true);
    EXPECT_TRUE(u.effects.empty()) << "nothing opens";
  }
  EXPECT_FALSE(settings::microphone_test_running(state));
  EXPECT_FALSE(state.voice_settings.microphone_test.error);
  {
    RootUpdate u(state);
    settings::start_microphone_test(u, false, false);
    EXPECT_EQ(u.effects.size(), 1u);
    settings::microphone_test_opened(u, state.voice_settings.microphone_test.generation, std::unexpected(Error("unused")), true);
  }
  EXPECT_FALSE(settings::microphone_test_running(state)) << "a call began while the devices opened";
  EXPECT_FALSE(state.voice_settings.microphone_test.error);
  {
    RootUpdate u(state);
    settings::start_microphone_test(u, true, true);
    EXPECT_EQ(u.effects.size(), 1u) << "the echo test runs beside a call";
  }
  EXPECT_TRUE(settings::microphone_test_mutes_call(state));
}

TEST(VoiceActivityBlock, ShowsInItsModeWithTheCallsLevelBeforeTheTests) {
  struct Case {
    const char* what;
    VoiceInputMode mode;
    std::uint8_t call_level, test_level;
    bool shown;
    int level;
    bool transmitting;
  };
  const Case cases[] = {
      {"push-to-talk", VoiceInputMode::PushToTalk, 80, 0, false, 0, false},
      {"continuous", VoiceInputMode::Continuous, 80, 0, false, 0, false},
      {"the call's level", VoiceInputMode::VoiceActivity, 80, 10, true, 80, true},
      {"the test's level outside a call", VoiceInputMode::VoiceActivity, 0, 30, true, 30, false},
      {"at the threshold", VoiceInputMode::VoiceActivity, 50, 0, true, 50, true},
      {"silence", VoiceInputMode::VoiceActivity, 0, 0, true, 0, false},
  };
  for (const Case& c : cases) {
    RootState state;
    state.settings.voice_input_mode = c.mode;
    state.settings.voice_activation_threshold = 50;
    state.settings.voice_silence_threshold = 35;
    state.settings.voice_hold_ms = 2000;
    state.voice_settings.microphone_test.level = c.test_level;
    VoiceCallReadings readings;
    readings.input_level = c.call_level;
    const VoiceActivitySnapshot va = build_voice_settings_snapshot(state, {}, readings).voice_activity;
    EXPECT_EQ(va.shown, c.shown) << c.what;
    if (!c.shown) continue;
    EXPECT_EQ(va.level, c.level) << c.what;
    EXPECT_EQ(va.transmitting, c.transmitting) << c.what;
    EXPECT_EQ(va.hold_text, "2000 ms") << c.what;
    EXPECT_EQ(va.silence_text, "35%") << c.what;
    EXPECT_EQ(va.threshold_text, "50%") << c.what;
  }
}

TEST(PeopleInThisCall, OthersOfTheCallsRoomWithTheirVolumesWithinBounds) {
  RootState state;
  state.own_user_id = "@alice:example.org";
  RoomSummary lounge;
  lounge.id = "!lounge:example.org";
  lounge.participant_ids = {"@bob:example.org", "@alice:example.org", "@carol:example.org"};
  lounge.members = {MemberSummary{.user_id = "@bob:example.org", .name = "Bob"}};
  state.rooms = {lounge};
  VoiceCallReadings readings;
  readings.participant_volumes = {{"@carol:example.org", 200}};
  CallSnapshot call;
  EXPECT_FALSE(build_voice_settings_snapshot(state, call, readings).people_shown) << "no call";
  call.call_room_id = "!elsewhere:example.org";
  EXPECT_FALSE(build_voice_settings_snapshot(state, call, readings).people_shown) << "the call's room is not listed";
  call.call_room_id = lounge.id;
  std::vector<std::string> texts;
  for (const auto& p : build_voice_settings_snapshot(state, call, readings).people) texts.push_back(p.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Bob: 100%", "@carol:example.org: 200%"}));

  // Steps of ten within 0 to 200: a person without an entry starts from 100.
  EXPECT_EQ(settings::stepped_participant_volume(100, -10), 90);
  EXPECT_EQ(settings::stepped_participant_volume(0, -10), 0);
  EXPECT_EQ(settings::stepped_participant_volume(5, -10), 0);
  EXPECT_EQ(settings::stepped_participant_volume(200, 10), 200);
  EXPECT_EQ(settings::stepped_participant_volume(195, 10), 200);
}

}  // namespace
}  // namespace tovren::ui::voice_settings_test

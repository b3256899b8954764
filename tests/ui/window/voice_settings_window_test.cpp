// The audio half of the Voice & Video settings page through the real window, on a PulseAudio daemon
// of the test's own: its microphones and speakers are listed without the monitor sources, a choice
// is saved and kept across a restart, a device that went away is marked; the processing switches
// reach the settings and the running test's engine; the microphone test's meter follows a tone
// played into the daemon's microphone, rests in silence, and stopping the test frees the device.
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <QDeadlineTimer>

#include <algorithm>
#include <cmath>
#include <functional>

#include "../../audio/pulse_server.h"
#include "../../audio/tone_source.h"
#include "audio/audio.h"
#include "audio/hardware.h"
#include "signed_in_window.h"
#include "ui/pickers/menu_entry_item.h"
#include "ui/root/tovren.h"
#include "ui/settings/voice_settings_view.h"

namespace tovren::testing {
namespace voice_settings_window_test {

using namespace tovren::audio;

void press(WindowSession& session, const QString& name) { click_in_view(session, QStringLiteral("settings-content"), name); }

void open_voice_page(WindowSession& session) {
  session.click(QStringLiteral("profile-settings"));
  session.wait_for(QStringLiteral("settings-window"), "visible", true);
  session.click(QStringLiteral("settings-tab-Voice & Video"));
  session.wait_for(QStringLiteral("settings-title"), "text", QStringLiteral("Voice & Video"));
  session.wait_for(QStringLiteral("refresh-media-devices"), "text", QStringLiteral("Refresh devices"));
}

std::vector<std::string> menu_labels(const ui::DeviceChooserItem& chooser) {
  std::vector<std::string> labels;
  for (const QVariant& e : chooser.entries) labels.push_back(e.value<ui::MenuEntryItem>().label.toStdString());
  return labels;
}

// A second microphone, "Headset", fed by the daemon's test feed; its module's index, empty on failure.
std::string load_headset(test::PulseServer& pulse) {
  return pulse.pactl({"load-module", "module-remap-source", "source_name=headset", "master=mic_feed.monitor",
                      "source_properties=device.description=Headset"});
}

void choose(WindowSession& session, const QString& chooser, int index) {
  press(session, chooser);
  const QString option = chooser + QStringLiteral("-option-") + QString::number(index);
  session.wait_for(option, "visible", true);
  session.click(option);
}

TEST(VoiceSettingsWindow, DevicesAreListedAChoiceIsKeptAndAGoneDeviceIsMarked) {
  test::PulseServer pulse;
  ASSERT_TRUE(pulse.ready()) << pulse.log();
  const std::string headset = load_headset(pulse);
  ASSERT_FALSE(headset.empty());

  WindowSession session({.homeserver = true});
  sign_in_through_the_form(session, "alice", "pw-alice");
  open_voice_page(session);
  ui::VoiceSettingsView* view = session.root()->voice_settings();
  // The daemon's devices in its order, the monitor sources left out.
  EXPECT_EQ(menu_labels(view->microphone()), (std::vector<std::string>{"System default", "Microphone", "Headset"}));
  EXPECT_EQ(menu_labels(view->speaker()), (std::vector<std::string>{"System default", "Speakers", "MicFeed"}));
  session.wait_for(QStringLiteral("device-choice-0"), "label", QStringLiteral("System default"));

  choose(session, QStringLiteral("device-choice-0"), 2);
  session.wait_for(QStringLiteral("device-choice-0"), "label", QStringLiteral("Headset"));
  choose(session, QStringLiteral("device-choice-1"), 2);
  session.wait_for(QStringLiteral("device-choice-1"), "label", QStringLiteral("MicFeed"));
  session.screenshot(QStringLiteral("voice-settings-devices"));

  // Kept across a restart; the headset unplugged meanwhile shows as unavailable.
  session.restart([&] { pulse.pactl({"unload-module", QString::fromStdString(headset)}); });
  const auto& media = session.root()->state().settings.media_preferences;
  ASSERT_TRUE(media.microphone);
  EXPECT_EQ(media.microphone->id, "pulseaudio:headset");
  ASSERT_TRUE(media.speaker);
  EXPECT_EQ(media.speaker->id, "pulseaudio:mic_feed");
  open_voice_page(session);
  session.wait_for(QStringLiteral("device-choice-0"), "label", QStringLiteral("Headset (unavailable)"));
  session.wait_for(QStringLiteral("device-choice-1"), "label", QStringLiteral("MicFeed"));
  // Back to the system default.
  choose(session, QStringLiteral("device-choice-0"), 0);
  session.wait_for(QStringLiteral("device-choice-0"), "label", QStringLiteral("System default"));
  EXPECT_FALSE(session.root()->state().settings.media_preferences.microphone);
}

// Spins the event loop until `done` holds; false when it did not within 15 s.
bool eventually(const std::function<bool()>& done) {
  QDeadlineTimer deadline(15000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(50);
  }
  return true;
}

int source_outputs(const test::PulseServer& pulse) {
  const std::string listed = pulse.pactl({"list", "short", "source-outputs"});
  return listed.empty() ? 0 : static_cast<int>(std::count(listed.begin(), listed.end(), '\n')) + 1;
}

TEST(VoiceSettingsWindow, TheTestMeterFollowsAToneAndTheSwitchesReachItsEngine) {
  test::PulseServer pulse;
  ASSERT_TRUE(pulse.ready()) << pulse.log();
  pulse.pactl({"set-default-source", "microphone"});
  pulse.pactl({"set-default-sink", "speakers"});

  WindowSession session({.homeserver = true});
  sign_in_through_the_form(session, "alice", "pw-alice");
  open_voice_page(session);
  const int idle_outputs = source_outputs(pulse);  // the remapped source's own

  // A processing switch: saved, and the test's engine opens with it.
  press(session, QStringLiteral("audio-processing-1"));
  session.wait_for(QStringLiteral("audio-processing-1"), "checked", true);
  EXPECT_TRUE(session.root()->state().settings.media_preferences.noise_suppression_opt_in);

  press(session, QStringLiteral("microphone-test"));
  session.wait_for(QStringLiteral("microphone-test"), "text", QStringLiteral("Stop Test"));
  const auto& test = session.root()->state().voice_settings.microphone_test;
  ASSERT_TRUE(test.echo_session);
  // While the echo plays the microphone back, a call would send nothing of it.
  EXPECT_TRUE(session.root()->call_controller().local_audio_state().microphone_test_active);
  EXPECT_TRUE(test.echo_session->preferences.noise_suppression_opt_in);
  // Switched while the test runs: its engine takes it at once.
  press(session, QStringLiteral("audio-processing-0"));
  session.wait_for(QStringLiteral("audio-processing-0"), "checked", true);
  EXPECT_TRUE(test.echo_session->preferences.echo_cancellation_opt_in);
  EXPECT_EQ(source_outputs(pulse), idle_outputs + 1);
  // Both off again (a steady tone is what noise suppression takes away).
  press(session, QStringLiteral("audio-processing-0"));
  session.wait_for(QStringLiteral("audio-processing-0"), "checked", false);
  press(session, QStringLiteral("audio-processing-1"));
  session.wait_for(QStringLiteral("audio-processing-1"), "checked", false);
  EXPECT_FALSE(test.echo_session->preferences.echo_cancellation_opt_in);
  EXPECT_FALSE(test.echo_session->preferences.noise_suppression_opt_in);
  EXPECT_FALSE(session.root()->state().settings.media_preferences.noise_suppression_opt_in);

  // "Microphone Volume" clicked near its right end: saved once the slider rests, and the running
  // test's engine takes the gain at once (no device changed, so the test goes on).
  scroll_into_view(session, QStringLiteral("settings-content"), QStringLiteral("input-volume"));
  QQuickItem* volume = session.item(QStringLiteral("input-volume"));
  ASSERT_NE(volume, nullptr);
  const QPointF near_end = volume->mapToScene(QPointF(volume->width() * 0.9, volume->height() / 2));
  QTest::mouseClick(session.window(), Qt::LeftButton, Qt::NoModifier, near_end.toPoint());
  EXPECT_TRUE(eventually([&] { return session.root()->state().settings.media_preferences.input_volume > 150; }))
      << session.root()->state().settings.media_preferences.input_volume;
  const int chosen = session.root()->state().settings.media_preferences.input_volume;
  session.wait_for(QStringLiteral("input-volume-value"), "text", QStringLiteral("Microphone Volume %1%").arg(chosen));
  EXPECT_TRUE(eventually([&] { return std::abs(test.echo_session->input_gain->load() - chosen / 100.0f) < 1e-4f; }))
      << test.echo_session->input_gain->load();
  EXPECT_TRUE(test.echo_session) << "the test stopped for a volume change";

  // Silence: the meter rests.
  session.wait_for(QStringLiteral("microphone-test-meter"), "litBars", 0);
  {
    ToneSource tone("mic_feed", 440.0, 0.5f);
    session.wait_for(QStringLiteral("microphone-test-meter"), "litBars", 36);
    session.wait_for_text(QStringLiteral("Speak normally — input level 100%"));
    session.screenshot(QStringLiteral("voice-settings-microphone-test"));
  }
  session.wait_for(QStringLiteral("microphone-test-meter"), "litBars", 0);

  // Stopping frees the microphone.
  press(session, QStringLiteral("microphone-test"));
  session.wait_for(QStringLiteral("microphone-test"), "text", QStringLiteral("Mic Test"));
  EXPECT_TRUE(eventually([&] { return source_outputs(pulse) == idle_outputs; })) << source_outputs(pulse);
  EXPECT_FALSE(session.root()->state().voice_settings.microphone_test.echo_session);
  EXPECT_FALSE(session.root()->call_controller().local_audio_state().microphone_test_active) << "the call sends it again";
}

// The chosen microphone went away while the page was open: the test cannot open it and says so on
// its status line, the button stays "Mic Test" and nothing holds a device.
TEST(VoiceSettingsWindow, ATestOfAMicrophoneThatCannotBeOpenedSaysSo) {
  test::PulseServer pulse;
  ASSERT_TRUE(pulse.ready()) << pulse.log();
  const std::string headset = load_headset(pulse);
  ASSERT_FALSE(headset.empty());

  WindowSession session({.homeserver = true});
  sign_in_through_the_form(session, "alice", "pw-alice");
  open_voice_page(session);
  choose(session, QStringLiteral("device-choice-0"), 2);
  session.wait_for(QStringLiteral("device-choice-0"), "label", QStringLiteral("Headset"));
  pulse.pactl({"unload-module", QString::fromStdString(headset)});
  const int idle_outputs = source_outputs(pulse);

  press(session, QStringLiteral("microphone-test"));
  QQuickItem* status = session.item(QStringLiteral("microphone-test-status"));
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(eventually([&] { return status->property("text").toString().startsWith(QStringLiteral("Microphone test: ")); }))
      << status->property("text").toString().toStdString();
  session.wait_for(QStringLiteral("microphone-test"), "text", QStringLiteral("Mic Test"));
  EXPECT_FALSE(status->property("secondary").toBool()) << "drawn in the error colour";
  const auto& test = session.root()->state().voice_settings.microphone_test;
  EXPECT_FALSE(test.echo_session);
  EXPECT_FALSE(test.level_monitor);
  EXPECT_EQ(source_outputs(pulse), idle_outputs);
  EXPECT_FALSE(session.root()->call_controller().local_audio_state().microphone_test_active) << "left muting the call";
  session.screenshot(QStringLiteral("voice-settings-microphone-test-refused"));
}

TEST(VoiceSettingsWindow, TheQuickAudioMenuChoosesLikeThePageAndOpensIt) {
  test::PulseServer pulse;
  ASSERT_TRUE(pulse.ready()) << pulse.log();

  WindowSession session({.homeserver = true});
  sign_in_through_the_form(session, "alice", "pw-alice");
  EXPECT_FALSE(shown(session, QStringLiteral("user-audio-menu")));

  // The speaker menu: its chooser lists the daemon's sinks; no push-to-talk switch there.
  session.click(QStringLiteral("output-audio-menu"));
  session.wait_for(QStringLiteral("user-audio-menu"), "visible", true);
  session.wait_for(QStringLiteral("device-choice-1"), "enabled", true);
  EXPECT_FALSE(shown(session, QStringLiteral("quick-push-to-talk")));
  session.click(QStringLiteral("device-choice-1"));
  session.wait_for(QStringLiteral("device-choice-1-option-1"), "visible", true);
  session.click(QStringLiteral("device-choice-1-option-1"));
  session.wait_for(QStringLiteral("device-choice-1"), "label", QStringLiteral("Speakers"));
  ASSERT_TRUE(session.root()->state().settings.media_preferences.speaker);
  EXPECT_EQ(session.root()->state().settings.media_preferences.speaker->id, "pulseaudio:speakers");

  // The microphone menu replaces it and has the push-to-talk switch, saved as the input mode.
  session.click(QStringLiteral("input-audio-menu"));
  session.wait_for(QStringLiteral("quick-push-to-talk"), "visible", true);
  const bool was_ptt = session.root()->state().settings.voice_input_mode == VoiceInputMode::PushToTalk;
  session.click(QStringLiteral("quick-push-to-talk"));
  session.wait_for(QStringLiteral("quick-push-to-talk"), "checked", !was_ptt);
  EXPECT_EQ(session.root()->state().settings.voice_input_mode,
            was_ptt ? VoiceInputMode::VoiceActivity : VoiceInputMode::PushToTalk);
  session.screenshot(QStringLiteral("voice-settings-quick-menu"));

  // "Voice Settings" opens the page, which shows the same choice; the menu is gone.
  session.click(QStringLiteral("quick-voice-settings"));
  session.wait_for(QStringLiteral("settings-title"), "text", QStringLiteral("Voice & Video"));
  session.wait_for(QStringLiteral("device-choice-1"), "label", QStringLiteral("Speakers"));
  EXPECT_FALSE(shown(session, QStringLiteral("user-audio-menu")));
}

}  // namespace voice_settings_window_test
}  // namespace tovren::testing

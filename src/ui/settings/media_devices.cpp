/*
 * Lists the audio devices and runs the microphone test, with the slow device work on the media
 * device worker and the results applied through root updates. A test moves from a pending kind to
 * an opened engine in one of two slots, echo session or level monitor, and the kind returns to
 * Settled when the engine or an error arrives. Two counters guard against late results: one for
 * listings, and one for tests that rises whenever they are stopped. Starting a test stops the
 * previous one first, so at most one slot is filled. Stopping also ends the camera preview.
 */
#include "ui/settings/media_devices.h"

#include <QPointer>
#include <qcoro/qcorotimer.h>
#include <qcorotask.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "audio/audio.h"
#include "ui/app/root_access.h"
#include "ui/app/root_update.h"
#include "ui/settings/camera_devices.h"

namespace tovren::ui::settings {

namespace {

using namespace std::chrono_literals;

constexpr auto kEchoDelay = 1s;
constexpr auto kTestPoll = 50ms;

// Closing an engine joins its monitor and its device threads: never on the UI thread.
void release_engine_in_background(std::shared_ptr<audio::AudioEngine> engine) {
  if (!engine) return;
  std::string reason;
  auto holder = std::make_shared<std::shared_ptr<audio::AudioEngine>>(std::move(engine));
  // Without a thread the engine is closed right here, which blocks the caller but still releases
  // the devices.
  if (!tovren::detail::start_media_device_thread([holder] { holder->reset(); }, reason)) holder->reset();
}

QCoro::Task<> list_devices_task(RootLink root, std::uint64_t generation) {
  auto listing = run_media_device_task([] { return audio::list_audio_devices(); });
  auto lists = flatten(co_await std::move(listing));
  // Begun only after the audio listing has finished, and also when that one failed: the two
  // results keep separate errors, so one half can succeed alone.
  auto camera_listing = run_media_device_task([] { return list_camera_choices(); });
  auto cameras = flatten(co_await std::move(camera_listing));
  if (!root) co_return;
  root.update([&](RootUpdate& u) {
    apply_camera_list(u, generation, std::move(cameras));
    apply_device_lists(u, generation, std::move(lists));
  });
}

// The opened engine as the worker hands it over (a plain struct: an expected of a shared_ptr inside
// a task's expected makes the task's own null checks ambiguous).
struct OpenedTest {
  std::shared_ptr<audio::AudioEngine> engine;
};

QCoro::Task<> open_test_task(RootLink root, std::uint64_t generation, MediaPreferences preferences, bool echo) {
  auto opening = run_media_device_task([preferences, echo]() -> Result<OpenedTest> {
    auto engine = audio::open_audio_engine(preferences, true, false);
    if (!engine) return std::unexpected(std::move(engine.error()));
    OpenedTest opened{std::shared_ptr<audio::AudioEngine>(std::move(*engine))};
    if (echo) {
      // The playback starts on the worker too. When it fails the engine is already open, so it is
      // released before the error goes back as the test's result.
      if (auto started = audio::start_mic_monitor(*opened.engine, kEchoDelay); !started) {
        release_engine_in_background(std::move(opened.engine));
        return std::unexpected(started.error());
      }
    }
    return opened;
  });
  auto outcome = flatten(co_await std::move(opening));
  Result<std::shared_ptr<audio::AudioEngine>> opened =
      outcome ? Result<std::shared_ptr<audio::AudioEngine>>(std::move(outcome->engine))
              : Result<std::shared_ptr<audio::AudioEngine>>(std::unexpected(std::move(outcome.error())));
  if (!root) {
    if (opened) release_engine_in_background(std::move(*opened));
    co_return;
  }
  bool polling = false;
  root.update([&](RootUpdate& u) {
    microphone_test_opened(u, generation, std::move(opened), call_busy(root.root().call_snapshot()));
    // The call above returns nothing, so the state is asked: a test must be running and the
    // generation must still be this task's, since a newer test has its own task to poll it.
    polling = u.state.voice_settings.microphone_test.generation == generation && microphone_test_running(u.state);
  });
  while (polling) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(kTestPoll);
    co_await qCoro(timer).waitForTimeout();
    if (!root) co_return;
    root.update([&](RootUpdate& u) { polling = poll_microphone_test(u, generation, call_busy(root.root().call_snapshot())); });
  }
}

// Ids decide, names do not; two empty choices, both the system default, are equal.
bool same_device(const std::optional<DeviceChoice>& a, const std::optional<DeviceChoice>& b) {
  return a.has_value() == b.has_value() && (!a || a->id == b->id);
}

bool test_shown(const RootState& state) {
  const bool page = state.main_view == MainView::Settings && state.settings_window.settings_page == SettingsPage::VoiceVideo;
  return page || state.user_widget.open_device_menu.has_value();
}

}  // namespace

std::string device_chooser_text(const std::optional<DeviceChoice>& choice, const std::vector<DeviceChoice>& devices,
                                bool refreshing) {
  if (!choice) return "System default";
  if (refreshing) return choice->name;
  const bool listed = std::ranges::any_of(devices, [&](const DeviceChoice& d) { return d.id == choice->id; });
  return listed ? choice->name : choice->name + " (unavailable)";
}

std::uint8_t level_percent(float rms) {
  if (!(rms > 0.0f)) return 0;  // also NaN
  // Capped before rounding, so the result fits the byte: 0.0304 gives 30, and 0.1 or more gives
  // 100.
  return static_cast<std::uint8_t>(std::lround(std::min(double(rms) * 1000.0, 100.0)));
}

// Integer division rounds down: level 50 lights 18 bars, level 3 lights 1, and levels 1 and 2
// light none.
int lit_meter_bars(std::uint8_t level) { return std::min<int>(level, 100) * kMeterBars / 100; }

void refresh_media_devices(RootUpdate& u) {
  VoiceSettingsState& v = u.state.voice_settings;
  if (v.devices_refreshing) return;
  v.devices_refreshing = true;
  u.request(effect::RefreshDevices{++v.device_list_generation});
}

void start_device_listing(RootAccess& root, std::uint64_t generation) {
  QCoro::connect(list_devices_task(RootLink(root), generation), root.root_object(), [] {});
}

void apply_device_lists(RootUpdate& u, std::uint64_t generation, Result<audio::AudioDeviceLists> lists) {
  VoiceSettingsState& v = u.state.voice_settings;
  // An outdated result leaves before the flag is touched, since a newer listing may still be
  // running.
  if (generation != v.device_list_generation) return;
  // Cleared for a failure as well, or no later refresh could start.
  v.devices_refreshing = false;
  if (!lists) {
    v.media_error = lists.error().full_text();
    return;
  }
  v.microphones = std::move(lists->microphones);
  v.speakers = std::move(lists->speakers);
  v.media_error.reset();
}

void choose_media_device(RootUpdate& u, AudioDeviceKind kind, std::optional<DeviceChoice> choice) {
  if (u.state.media_change_in_progress) return;
  MediaPreferences& media = u.state.settings.media_preferences;
  std::optional<DeviceChoice>& slot = kind == AudioDeviceKind::Microphone ? media.microphone : media.speaker;
  const bool changed = !same_device(slot, choice);
  slot = std::move(choice);
  // A renamed device keeps its id: the new name is saved, the running test goes on.
  if (changed) stop_microphone_test(u.state);
  else apply_preferences_to_microphone_test(u.state);
  u.request(effect::MediaPreferencesChanged{});
  u.save_settings();
}

void retry_audio_devices(RootUpdate& u) {
  stop_microphone_test(u.state);
  // The unchanged preferences are applied again: a stream that went away is opened anew.
  if (!u.state.media_change_in_progress) u.request(effect::MediaPreferencesChanged{});
  refresh_media_devices(u);
}

void apply_preferences_to_microphone_test(RootState& state) {
  MicrophoneTestState& test = state.voice_settings.microphone_test;
  // A level monitor is left alone: only the echo session takes changed preferences while it runs.
  if (test.echo_session) audio::apply_media_preferences_to_engine(*test.echo_session, state.settings.media_preferences);
}

bool microphone_test_running(const RootState& state) {
  const MicrophoneTestState& test = state.voice_settings.microphone_test;
  // The kind covers the time while the devices open and no engine exists yet.
  return test.echo_session || test.level_monitor || test.kind != MicrophoneTestKind::Settled;
}

void toggle_microphone_test(RootUpdate& u) {
  const MicrophoneTestState& test = u.state.voice_settings.microphone_test;
  // A level monitor does not count as on here: a press replaces it with the echo test.
  if (test.echo_session || test.kind == MicrophoneTestKind::EchoTest) stop_microphone_test(u.state);
  else start_microphone_test(u, true);
}

bool call_busy(const CallSnapshot& call) { return call.phase != CallPhase::Idle; }

bool microphone_test_mutes_call(const RootState& state) {
  const MicrophoneTestState& test = state.voice_settings.microphone_test;
  // The two conditions leave no gap between them: the kind holds while the devices open, and the
  // same update that settles it stores the session.
  return test.echo_session != nullptr || test.kind == MicrophoneTestKind::EchoTest;
}

void start_microphone_test(RootUpdate& u, bool echo, bool call_busy) {
  // Runs before the busy check, so a refused level test has still ended whatever was running.
  stop_microphone_test(u.state);
  if (!echo && call_busy) return;
  MicrophoneTestState& test = u.state.voice_settings.microphone_test;
  test.kind = echo ? MicrophoneTestKind::EchoTest : MicrophoneTestKind::LevelMonitor;
  test.error.reset();
  // Taken after the stop raised it, so the opened engine is recognised as this test's.
  const std::uint64_t generation = test.generation;
  u.request(effect::StartWork{"microphone_test", [generation, preferences = u.state.settings.media_preferences, echo](RootLink root) {
    QCoro::connect(open_test_task(root, generation, preferences, echo), root.context(), [] {});
  }});
}

void stop_microphone_test(RootState& state) {
  stop_camera_preview(state);
  MicrophoneTestState& test = state.voice_settings.microphone_test;
  // Outdates an opening or polling task that still holds the old number; such a task ends at its
  // next step and gives back an engine it has just opened.
  ++test.generation;
  test.kind = MicrophoneTestKind::Settled;
  test.level = 0;
  release_engine_in_background(std::move(test.echo_session));
  release_engine_in_background(std::move(test.level_monitor));
  test.echo_session.reset();
  test.level_monitor.reset();
}

void microphone_test_opened(RootUpdate& u, std::uint64_t generation, Result<std::shared_ptr<audio::AudioEngine>> engine,
                            bool call_busy) {
  MicrophoneTestState& test = u.state.voice_settings.microphone_test;
  const bool stale = generation != test.generation || test.kind == MicrophoneTestKind::Settled;
  // A level test is not run beside a call that started while its devices opened.
  if (stale || (test.kind == MicrophoneTestKind::LevelMonitor && call_busy)) {
    if (engine) release_engine_in_background(std::move(*engine));
    // A stale result must not settle the kind, which may belong to a newer test that is still
    // opening.
    if (!stale) test.kind = MicrophoneTestKind::Settled;
    return;
  }
  const bool echo = test.kind == MicrophoneTestKind::EchoTest;
  test.kind = MicrophoneTestKind::Settled;
  if (!engine) {
    test.error = "Microphone test: " + engine.error().full_text();
    return;
  }
  (echo ? test.echo_session : test.level_monitor) = std::move(*engine);
}

bool poll_microphone_test(RootUpdate& u, std::uint64_t generation, bool call_busy) {
  MicrophoneTestState& test = u.state.voice_settings.microphone_test;
  if (generation != test.generation) return false;
  audio::AudioEngine* engine = test.echo_session ? test.echo_session.get() : test.level_monitor.get();
  if (!engine) return false;
  // A busy call ends only the level monitor; the echo test goes on, and microphone_test_mutes_call
  // stays true for it.
  if (!test_shown(u.state) || (!test.echo_session && call_busy)) {
    stop_microphone_test(u.state);
    return false;
  }
  if (auto problem = audio::audio_engine_problem(*engine)) {
    // The stop gives the engine away, so the problem is fetched before it; the stop leaves the
    // error field alone, so the text can be set after it.
    stop_microphone_test(u.state);
    test.error = std::move(*problem);
    return false;
  }
  test.level = level_percent(engine->capture.cells->input_level.load());
  return true;
}

}  // namespace tovren::ui::settings

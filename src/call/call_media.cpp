#include "call/call_media.h"

#include <algorithm>
#include <cmath>

#include "audio/cues.h"
#include "audio/mixer.h"
#include "call/device_preferences.h"
#include "call/local_video.h"
#include "call/media_release.h"
#include "video/camera.h"
#include "video/screen_capture.h"

namespace tovren {

std::shared_ptr<CallMedia> new_call_media(const MediaPreferences& preferences) {
  auto media = std::make_shared<CallMedia>();
  media->media_preferences = preferences;
  try {
    std::thread([preferences, weak = std::weak_ptr<CallMedia>(media)] {
      pthread_setname_np(pthread_self(), "call-feedback");
      run_call_feedback_thread(preferences, weak);
    }).detach();
  } catch (const std::system_error&) {
    // No feedback engine: sounds outside calls do not play.
  }
  return media;
}

void run_call_feedback_thread(MediaPreferences preferences, std::weak_ptr<CallMedia> weak) {
  auto opened = audio::open_audio_engine(preferences, false, false);
  if (!opened) return;
  std::unique_ptr<audio::AudioEngine> engine = std::move(*opened);
  auto media = weak.lock();
  if (!media) return;  // replaced meanwhile: the engine is released here
  std::unique_ptr<audio::AudioEngine> replaced;
  {
    std::lock_guard lock(media->mutex);
    // A call that started, or preferences that changed, win over this thread.
    if (media->call_engine || !(media->media_preferences == preferences)) return;
    replaced = std::exchange(media->feedback_engine, std::move(engine));
  }
  if (replaced) dispose_in_background(std::move(replaced));
}

void tear_down_call_media(CallMedia& media) {
  std::lock_guard lock(media.mutex);
  dispose_in_background(std::move(media.call_engine));
  media.call_engine.reset();
  dispose_in_background(std::exchange(media.camera, nullptr));
  dispose_in_background(std::exchange(media.screen_share, nullptr));
}

void MediaCallAdapter::apply_local_audio_state(const LocalAudioState& state) {
  const bool connected = connected_ && connected_();
  std::lock_guard lock(media_->mutex);
  media_->local_audio = state;
  if (!media_->call_engine) return;
  auto& engine = *media_->call_engine;
  const bool silenced = state.muted || state.deafened;
  audio::set_playback_enabled(engine.mixer, !state.deafened);
  TransmitSettings settings;
  settings.activation_percent = state.activation_threshold;
  settings.silence_percent = state.silence_threshold;
  settings.hold_ms = state.hold_ms;
  settings.voice_activation = state.voice_input_mode == VoiceInputMode::VoiceActivity;
  settings.capture_muted = silenced || state.microphone_test_active;
  if (silenced || state.microphone_test_active || !connected) settings.gate_open = false;
  else if (state.voice_input_mode == VoiceInputMode::PushToTalk) settings.gate_open = state.push_to_talk_held;
  else settings.gate_open = true;
  apply_transmit_settings(engine.capture, settings);
}

void MediaCallAdapter::play_push_to_talk_tone(bool pressed) {
  std::lock_guard lock(media_->mutex);
  audio::AudioEngine* engine = media_->call_engine ? media_->call_engine.get() : media_->feedback_engine.get();
  if (engine) audio::synth_push_to_talk_tone(*engine, pressed);
}

void MediaCallAdapter::play_ring_cue() {
  std::lock_guard lock(media_->mutex);
  audio::AudioEngine* engine = media_->call_engine ? media_->call_engine.get() : media_->feedback_engine.get();
  if (engine) audio::play_notification_cue(*engine, audio::NotificationCue::Ring);
}

void MediaCallAdapter::play_sound_cue(CallSound sound) {
  std::lock_guard lock(media_->mutex);
  audio::AudioEngine* engine = media_->call_engine ? media_->call_engine.get() : media_->feedback_engine.get();
  if (engine) audio::play_tone_table_cue(*engine, sound);
}

std::uint8_t MediaCallAdapter::input_level_percent() const {
  std::lock_guard lock(media_->mutex);
  if (!media_->call_engine) return 0;
  const double level = media_->call_engine->capture.cells->input_level.load();
  return static_cast<std::uint8_t>(std::lround(std::clamp(level / 0.1 * 100.0, 0.0, 100.0)));
}

bool MediaCallAdapter::is_speaking() const {
  std::lock_guard lock(media_->mutex);
  return media_->call_engine && is_transmitting(media_->call_engine->capture);
}

std::vector<std::string> MediaCallAdapter::speaking_participants() const {
  std::lock_guard lock(media_->mutex);
  if (!media_->call_engine) return {};
  return audio::speaking_identities(media_->call_engine->mixer, std::chrono::steady_clock::now());
}

void MediaCallAdapter::set_participant_gain(const std::string& identity, std::uint16_t percent) {
  std::lock_guard lock(media_->mutex);
  if (!media_->call_engine) return;
  audio::set_participant_gain(media_->call_engine->mixer, identity, percent);
}

std::optional<std::string> MediaCallAdapter::current_media_problem() const {
  std::lock_guard lock(media_->mutex);
  if (media_->call_engine) {
    if (auto problem = audio::audio_engine_problem(*media_->call_engine)) return problem;
  }
  return media_->media_error;
}

QCoro::Task<Status> MediaCallAdapter::apply_device_preferences_operation(MediaPreferences preferences,
                                                                         bool retry_missing_devices) {
  auto applying = tovren::apply_device_preferences_operation(media_, std::move(preferences), retry_missing_devices);
  co_return co_await std::move(applying);
}

std::optional<std::pair<bool, bool>> MediaCallAdapter::local_video_flags() const {
  std::lock_guard lock(media_->mutex);
  return std::make_pair(media_->camera != nullptr, media_->screen_share != nullptr);
}

QCoro::Task<Status> MediaCallAdapter::set_local_video(ActiveCall call, bool screen, bool on,
                                                      std::shared_ptr<std::atomic<bool>> cancel) {
  co_return co_await set_local_video_operation(media_, std::move(call), screen, on, std::move(cancel));
}

void MediaCallAdapter::request_screen_share_stop() { stop_starting_screen_share(*media_); }

CallVideoFrames MediaCallAdapter::video_frames() const {
  CallVideoFrames frames;
  local_video_frames(*media_, frames);
  return frames;
}

}  // namespace tovren

/*
 * Routes short sounds, microphone settings and status queries to whichever audio engine the shared
 * CallMedia holds at that moment. A sound asked for outside a call is queued, and a detached
 * thread opens an engine, plays the queue and later closes the engine again. The adapter's methods
 * and that thread meet only in CallMedia, whose mutex guards the engines, the queues and the flag
 * saying that the thread runs. Device changes and local video are handed on to functions that
 * receive the same CallMedia.
 */
#include "call/call_media.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <pthread.h>
#include <thread>
#include <utility>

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
  // Without this flag, play_sound_locked returns before queueing anything, so a sound with no
  // engine is dropped and its failure callback is not called.
  media->opens_feedback_engine = true;
  return media;
}

// The caller must already hold the media mutex, which is not recursive, so neither this function
// nor a sound run from it may lock it again. With an engine present the sound runs before the
// return and `failed` is discarded uncalled.
void play_sound_locked(const std::shared_ptr<CallMedia>& media, const std::function<void(audio::AudioEngine&)>& sound,
                       std::function<void(std::string)> failed) {
  if (media->call_engine) return sound(*media->call_engine);
  if (media->feedback_engine) return sound(*media->feedback_engine);
  if (!media->opens_feedback_engine) return;
  // A burst of key presses while the engine opens keeps only its latest sounds.
  constexpr std::size_t kept = 8;
  // The oldest entry makes room: with eight waiting, a ninth sound pushes out the first. The
  // failure callbacks work the other way round, keeping the first eight and ignoring later ones.
  if (media->waiting_sounds.size() >= kept) media->waiting_sounds.erase(media->waiting_sounds.begin());
  media->waiting_sounds.push_back(sound);
  if (failed && media->waiting_failures.size() < kept) media->waiting_failures.push_back(std::move(failed));
  // A running thread will find the new entry in the queue, so a second one is not started.
  if (media->feedback_thread_running) return;
  try {
    // The thread gets only a weak reference, so a sound that waits or an engine that lingers does
    // not keep the call media alive.
    std::thread([weak = std::weak_ptr<CallMedia>(media)] {
      pthread_setname_np(pthread_self(), "call-feedback");
      run_call_feedback_thread(weak);
    }).detach();
    // Setting this after the start is not a race: the thread's first pass needs the mutex the
    // caller still holds, so it cannot clear the flag before it is set.
    media->feedback_thread_running = true;
  } catch (const std::system_error& e) {
    // No thread: the sound does not play.
    media->waiting_sounds.clear();
    for (const auto& told : std::exchange(media->waiting_failures, {})) told(std::string("could not start the sound thread: ") + e.what());
  }
}

// Each pass decides under the lock, then sleeps or opens a device without it. The running flag is
// cleared under the same lock as the decision to end, so a sound arriving just afterwards sees
// false and starts a new thread.
void run_call_feedback_thread(std::weak_ptr<CallMedia> weak) {
  using namespace std::chrono_literals;
  auto quiet_since = std::chrono::steady_clock::now();
  for (;;) {
    // Every engine let go here is released after the lock, on this thread.
    std::unique_ptr<audio::AudioEngine> released;
    std::optional<MediaPreferences> open_with;
    {
      // Declared before the lock guard, so the mutex is unlocked before this reference goes; it
      // may be the last one, and would then destroy the mutex too.
      auto media = weak.lock();
      if (!media) return;
      std::lock_guard lock(media->mutex);
      const auto now = std::chrono::steady_clock::now();
      if (media->call_engine) {
        // The call plays its own sounds; start_call took the feedback engine with it.
        media->waiting_sounds.clear();
        media->waiting_failures.clear();
        media->feedback_thread_running = false;
        return;
      }
      if (auto* engine = media->feedback_engine.get()) {
        if (audio::sound_cue_queued(engine->mixer)) {
          quiet_since = now;
        } else if (now - quiet_since >= feedback_linger) {
          released = std::move(media->feedback_engine);
          media->feedback_thread_running = false;
          return;
        }
      } else if (media->waiting_sounds.empty()) {
        media->feedback_thread_running = false;
        return;
      } else {
        // A copy lets the slow opening run unlocked, and is compared later to see whether the
        // preferences changed meanwhile.
        open_with = media->media_preferences;
      }
    }
    if (!open_with) {
      std::this_thread::sleep_for(100ms);
      continue;
    }
    auto opened = audio::open_audio_engine(*open_with, false, false);
    auto engine = opened ? std::move(*opened) : std::unique_ptr<audio::AudioEngine>();
    auto media = weak.lock();
    if (!media) return;  // the call media went meanwhile: the engine is released here
    if (!engine) {
      // What waited does not play; the sounds that asked are told why, once the lock is released.
      std::vector<std::function<void(std::string)>> told;
      {
        std::lock_guard lock(media->mutex);
        media->waiting_sounds.clear();
        told = std::exchange(media->waiting_failures, {});
        media->feedback_thread_running = false;
      }
      const std::string why = opened ? std::string("the device did not open") : opened.error().full_text();
      for (const auto& tell : told) tell(why);
      return;
    }
    std::lock_guard lock(media->mutex);
    // A call that started, or preferences that changed, win: decide again (the engine goes once
    // the lock is released).
    if (media->call_engine || !(media->media_preferences == *open_with)) continue;
    media->feedback_engine = std::move(engine);
    for (const auto& sound : media->waiting_sounds) sound(*media->feedback_engine);
    media->waiting_sounds.clear();
    media->waiting_failures.clear();
    // Restarts the quiet period, so the time spent opening the device does not count towards it.
    quiet_since = std::chrono::steady_clock::now();
  }
}

void tear_down_call_media(CallMedia& media) {
  std::lock_guard lock(media.mutex);
  dispose_in_background(std::move(media.call_engine));
  // Leaves the pointer null whatever the call above did with it, since later code takes a non-null
  // pointer as a running call.
  media.call_engine.reset();
  dispose_in_background(std::exchange(media.camera, nullptr));
  dispose_in_background(std::exchange(media.screen_share, nullptr));
}

void MediaCallAdapter::apply_local_audio_state(const LocalAudioState& state) {
  // Asked before locking, so the callback does not run under the media mutex and may take locks of
  // its own.
  const bool connected = connected_ && connected_();
  std::lock_guard lock(media_->mutex);
  media_->local_audio = state;
  if (!media_->call_engine) return;
  auto& engine = *media_->call_engine;
  // Deafening also silences the microphone, while muting alone leaves playback on.
  const bool silenced = state.muted || state.deafened;
  audio::set_playback_enabled(engine.mixer, !state.deafened);
  TransmitSettings settings;
  settings.activation_percent = state.activation_threshold;
  settings.silence_percent = state.silence_threshold;
  settings.hold_ms = state.hold_ms;
  settings.voice_activation = state.voice_input_mode == VoiceInputMode::VoiceActivity;
  settings.capture_muted = silenced || state.microphone_test_active;
  // The closing conditions come first, so a held push-to-talk key cannot open the gate while muted
  // or unconnected. With voice activation the gate stays open here, and the thresholds above are
  // passed along.
  if (silenced || state.microphone_test_active || !connected) settings.gate_open = false;
  else if (state.voice_input_mode == VoiceInputMode::PushToTalk) settings.gate_open = state.push_to_talk_held;
  else settings.gate_open = true;
  apply_transmit_settings(engine.capture, settings);
}

void MediaCallAdapter::play_push_to_talk_tone(bool pressed) {
  std::lock_guard lock(media_->mutex);
  // The lambda captures by value because it may run later on the feedback thread, after this
  // method has returned.
  play_sound_locked(media_, [pressed](audio::AudioEngine& engine) { audio::synth_push_to_talk_tone(engine, pressed); });
}

void MediaCallAdapter::play_ring_cue() {
  std::lock_guard lock(media_->mutex);
  play_sound_locked(media_, [](audio::AudioEngine& engine) { audio::play_notification_cue(engine, audio::NotificationCue::Ring); });
}

void MediaCallAdapter::play_notification_cue(bool invitation, std::function<void(std::string)> failed) {
  const audio::NotificationCue cue = invitation ? audio::NotificationCue::Invite : audio::NotificationCue::Message;
  std::lock_guard lock(media_->mutex);
  play_sound_locked(media_, [cue](audio::AudioEngine& engine) { audio::play_notification_cue(engine, cue); }, std::move(failed));
}

void MediaCallAdapter::play_sound_cue(CallSound sound) {
  std::lock_guard lock(media_->mutex);
  play_sound_locked(media_, [sound](audio::AudioEngine& engine) { audio::play_tone_table_cue(engine, sound); });
}

std::uint8_t MediaCallAdapter::input_level_percent() const {
  std::lock_guard lock(media_->mutex);
  if (!media_->call_engine) return 0;
  const double level = media_->call_engine->capture.cells->input_level.load();
  // A level of 0.05 gives 50, and 0.25 gives 250, clamped to 100 so that it fits the return type.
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
  // A camera or screen share that stopped delivering, or failed, while it is still in the call.
  if (media_->camera && media_->camera->health) {
    if (auto stall = video::capture_stall_message(*media_->camera->health, video::kCameraLabel)) return stall;
  }
  if (media_->screen_share && media_->screen_share->health) {
    if (auto stall = video::capture_stall_message(*media_->screen_share->health, video::kScreenShareLabel)) return stall;
  }
  return media_->media_error;
}

QCoro::Task<Status> MediaCallAdapter::apply_device_preferences_operation(MediaPreferences preferences,
                                                                         bool retry_missing_devices) {
  // The qualified name picks the namespace function; unqualified, it would find this method
  // itself.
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

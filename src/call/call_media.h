// The call's media as the call controller reaches them: the audio engine of the running call (or
// the one opened only to play sounds), the voice session, and the local audio settings last
// pushed, behind the call-media lock; and the adapter that applies the controller's operations to
// them. The lock is held for short copies and cell updates only, never across a device operation.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/engine.h"
#include "call/call_controller.h"

namespace tovren {

namespace video {
struct CameraStream;
struct ScreenCapture;
}  // namespace video

struct CallMedia {
  std::mutex mutex;
  std::unique_ptr<audio::AudioEngine> call_engine;
  // Plays sounds while no call engine exists: an output-only engine that the "call-feedback"
  // thread opens when a sound asks for one and closes once nothing has played for
  // `feedback_linger`, so that no audio stream stays open at rest.
  std::unique_ptr<audio::AudioEngine> feedback_engine;
  std::vector<std::function<void(audio::AudioEngine&)>> waiting_sounds;  // asked for while it opens
  // Told why the engine could not be opened, for the waiting sounds that asked to be.
  std::vector<std::function<void(std::string)>> waiting_failures;
  bool feedback_thread_running = false;
  bool opens_feedback_engine = false;  // set by new_call_media; without it no engine opens for sounds
  MediaPreferences media_preferences;  // what the engines are opened with
  LocalAudioState local_audio;
  std::optional<std::string> media_error;
  std::shared_ptr<video::CameraStream> camera;         // open while the call sends the camera
  std::shared_ptr<video::ScreenCapture> screen_share;  // running while the call shares the screen
};

// How long the feedback engine stays open after its last sound ended (the ring repeats within it).
inline constexpr std::chrono::milliseconds feedback_linger{3000};

// A fresh call media for these preferences, which opens a feedback engine whenever a sound plays
// outside a call.
std::shared_ptr<CallMedia> new_call_media(const MediaPreferences& preferences);
// Under the call-media lock: plays `sound` on the call engine, else on the feedback engine; with
// neither, keeps it and starts the "call-feedback" thread, which opens the feedback engine with
// the current preferences and plays what waits (unless a call engine came meanwhile). Without a
// thread, or when the engine cannot be opened, the sound is dropped.
// `failed`, when given, hears the failure's text when the engine cannot be opened.
void play_sound_locked(const std::shared_ptr<CallMedia>& media, const std::function<void(audio::AudioEngine&)>& sound,
                       std::function<void(std::string)> failed = {});
// The body of the "call-feedback" thread: opens the feedback engine, then closes it once it has
// been quiet for `feedback_linger`, and ends.
void run_call_feedback_thread(std::weak_ptr<CallMedia> media);
// Takes the call engine out (leaving none) and releases it on a cleanup thread.
void tear_down_call_media(CallMedia& media);

class MediaCallAdapter : public CallAdapter {
 public:
  // `connected` answers whether the call is connected (the transmit gate opens only then); the
  // controller calls its adapter with none of its locks held, so it may ask the controller.
  MediaCallAdapter(std::shared_ptr<CallMedia> media, std::function<bool()> connected)
      : media_(std::move(media)), connected_(std::move(connected)) {}

  // Stores the state; with a call engine also its capture mute, playback, transmit settings and
  // gate (closed while muted, deafened, testing the microphone or not connected).
  void apply_local_audio_state(const LocalAudioState& state) override;
  // On the call engine, else the feedback engine, else nothing plays.
  void play_push_to_talk_tone(bool pressed) override;
  // On the same engine as the push-to-talk tone.
  void play_ring_cue() override;
  void play_sound_cue(CallSound sound) override;
  void play_notification_cue(bool invitation, std::function<void(std::string)> failed) override;

  // 0 to 100 from the call engine's capture level (an RMS of 0.1 reads 100); 0 without one.
  std::uint8_t input_level_percent() const override;
  // The call engine's transmit decision; false without one.
  bool is_speaking() const override;
  // Remote participants whose audio was above the speaking level in the last moment.
  std::vector<std::string> speaking_participants() const override;
  // A participant's playback gain, min(percent, 200) / 100; lost without a call engine.
  void set_participant_gain(const std::string& identity, std::uint16_t percent) override;
  // The engine's own problem first, then the stall text of the camera, then the screen share's, else
  // the media error.
  std::optional<std::string> current_media_problem() const override;
  // Refuses another camera while the camera is on; see device_preferences.h.
  QCoro::Task<Status> apply_device_preferences_operation(MediaPreferences preferences, bool retry_missing_devices) override;
  // Whether the call media hold a camera and a screen share; always answers.
  std::optional<std::pair<bool, bool>> local_video_flags() const override;

  QCoro::Task<Status> set_local_video(ActiveCall call, bool screen, bool on, std::shared_ptr<std::atomic<bool>> cancel) override;
  void request_screen_share_stop() override;
  CallVideoFrames video_frames() const override;

  const std::shared_ptr<CallMedia>& media() const { return media_; }

 private:
  std::shared_ptr<CallMedia> media_;
  std::function<bool()> connected_;
};

}  // namespace tovren

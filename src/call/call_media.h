// The call's media as the call controller reaches them: the audio engine of the running call (or
// the one opened only to play sounds), the voice session, and the local audio settings last
// pushed, behind the call-media lock; and the adapter that applies the controller's operations to
// them. The lock is held for short copies and cell updates only, never across a device operation.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "audio/engine.h"
#include "call/call_controller.h"
#include "call/voice_session.h"

namespace tovren {

struct CallMedia {
  std::mutex mutex;
  std::unique_ptr<audio::AudioEngine> call_engine;
  std::unique_ptr<audio::AudioEngine> feedback_engine;
  std::shared_ptr<VoiceSession> voice;
  LocalAudioState local_audio;
  std::optional<std::string> media_error;
};

class MediaCallAdapter : public CallAdapter {
 public:
  explicit MediaCallAdapter(std::shared_ptr<CallMedia> media) : media_(std::move(media)) {}

  // Stores the state; with a call engine also its capture mute, playback, transmit settings and
  // gate (closed while muted, deafened, testing the microphone or not connected).
  void apply_local_audio_state(const LocalAudioState& state, bool connected) override;
  // On the call engine, else the feedback engine, else nothing plays.
  void play_push_to_talk_tone(bool pressed) override;

  // 0 to 100 from the call engine's capture level (an RMS of 0.1 reads 100); 0 without one.
  std::uint8_t input_level_percent() const;
  // The call engine's transmit decision; false without one.
  bool is_speaking() const;
  // A participant's playback gain, min(percent, 200) / 100; lost without a call engine.
  void set_participant_gain(const std::string& identity, std::uint16_t percent);
  // The engine's own problem first, else the media error.
  std::optional<std::string> current_media_problem() const;

  const std::shared_ptr<CallMedia>& media() const { return media_; }

 private:
  std::shared_ptr<CallMedia> media_;
};

}  // namespace tovren

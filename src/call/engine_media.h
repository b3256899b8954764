// The voice session's microphone and output on the call's audio engine: the microphone taps the
// engine's capture broadcast (its blocks reach the call on the capture thread, whatever else reads
// the broadcast) and decides each frame's transmission through the engine's transmit cells, and
// each remote audio track plays through one playback stream of the engine's mixer.
#pragma once

#include <mutex>

#include "audio/mixer.h"
#include "audio/voice.h"
#include "call/voice_session.h"

namespace tovren {

class EngineMicrophone : public MicrophoneInput {
 public:
  explicit EngineMicrophone(const VoiceActivityDetector& capture) : capture_(capture) {}
  ~EngineMicrophone() override { stop(); }
  void start(BlockSink sink) override;
  void stop() override;
  bool transmit(std::span<const float> frame) override { return update_voice_activity(capture_, frame); }

 private:
  VoiceActivityDetector capture_;
  std::mutex tap_mutex_;
  audio::CaptureTap tap_;
};

class MixerOutput : public RemoteAudioOutput {
 public:
  explicit MixerOutput(audio::MixerHandle mixer) : mixer_(std::move(mixer)) {}
  std::unique_ptr<Playback> open_playback(const std::string& participant_identity) override;

 private:
  audio::MixerHandle mixer_;
};

}  // namespace tovren

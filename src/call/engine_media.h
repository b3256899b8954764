// The voice session's microphone and output on the call's audio engine: the microphone pump reads
// the engine's capture broadcast through its own copy of the transmit cells (every copy sees every
// block, and the transmit decision of each frame is the engine's), and each remote audio track
// plays through one playback stream of the engine's mixer.
#pragma once

#include "audio/mixer.h"
#include "audio/voice.h"
#include "call/voice_session.h"

namespace tovren {

class EngineMicrophone : public MicrophoneInput {
 public:
  // Takes a copy of the detector: a subscription of its own to the capture broadcast.
  explicit EngineMicrophone(const VoiceActivityDetector& capture) : capture_(copy_voice_activity_detector(capture)) {}
  Block next_block(std::chrono::steady_clock::time_point deadline) override;
  bool transmit(std::span<const float> frame) override { return update_voice_activity(capture_, frame); }

 private:
  VoiceActivityDetector capture_;
};

class MixerOutput : public RemoteAudioOutput {
 public:
  explicit MixerOutput(audio::MixerHandle mixer) : mixer_(std::move(mixer)) {}
  std::unique_ptr<Playback> open_playback(const std::string& participant_identity) override;

 private:
  audio::MixerHandle mixer_;
};

}  // namespace tovren

#include "call/microphone_test_mute.h"

namespace tovren {

void set_microphone_test_active(CallController& controller, bool active) {
  const bool changed = controller.with_state([active](CallState& s) {
    if (s.local_audio.microphone_test_active == active) return false;
    s.local_audio.microphone_test_active = active;
    return true;
  });
  if (!changed) return;
  // The voice settings are handed on unchanged: the push carries the whole local audio state,
  // the new flag with it, to the adapter.
  const LocalAudioState audio = controller.local_audio_state();
  controller.set_voice_input_mode(audio.voice_input_mode, audio.activation_threshold, audio.silence_threshold, audio.hold_ms);
}

}  // namespace tovren

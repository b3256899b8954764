// The delayed microphone monitor: the processed microphone, held back by a delay (1 s for the voice
// settings' echo test) and played through the engine's output as one more playback stream.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "audio/mixer.h"
#include "audio/voice.h"
#include "base/error.h"

namespace tovren::audio {

struct AudioEngine;

// Stops and joins a running monitor, then starts a "tovren-mic-monitor" thread.
Status start_mic_monitor(AudioEngine& engine, std::chrono::nanoseconds delay);

// The monitor loop: wakes on every block and at least every 10 ms; ends when `stop` is set or the
// capture broadcast closes. Blocks still held then are never played.
void run_mic_monitor(std::chrono::nanoseconds delay, const MixerHandle& mixer, const VoiceActivityDetector& capture,
                     const std::shared_ptr<std::atomic<bool>>& stop);

}  // namespace tovren::audio

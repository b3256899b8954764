// The audio engine's public surface for the call media: open an engine on a media device worker,
// take processed 10 ms 48,000 Hz mono frames from its capture broadcast, decide and convert them for
// transmission, and feed each remote participant's audio into the output mixer.
//
//   auto engine = co_await run_media_device_task([prefs] { return audio::open_audio_engine(prefs, true, true); });
//   auto mic = copy_voice_activity_detector(engine->capture);     // own subscription, every block
//   auto next = next_capture_block(mic, deadline);                // a CaptureBlock: n × 480 samples
//   for each 480-sample frame: bool send = update_voice_activity(mic, frame);
//                              auto pcm = convert_block_for_transmission(frame, send);  // 16-bit
//   auto remote = audio::register_playback_stream(engine->mixer, "@user:server:DEVICE");
//   audio::queue_playback_samples(*remote, samples_48k_mono);     // release `remote` when the track ends
#pragma once

#include "audio/cues.h"
#include "audio/engine.h"
#include "audio/mixer.h"
#include "audio/monitor.h"
#include "audio/voice.h"
#include "desktop/devices.h"

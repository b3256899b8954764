/*
 * Builds the audio engine, swaps its streams and reports their problems. A device change runs in
 * three steps: prepare_device_switch decides which sides to reopen and gathers what the new
 * streams share with the engine, open_requested_streams opens them, and install_engine_streams
 * puts them in place and applies the preferences. Opening a new engine goes through the same
 * steps, starting from an engine with no streams. A replaced stream is marked inactive first and
 * then closed on another thread.
 */
#include "audio/engine.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace tovren::audio {

namespace {

constexpr char kMediaCleanupThreadName[] = "tovren-media-cleanup";

// Broken internal invariants end the process, as every such failure does.
[[noreturn]] void invariant_broken(const char* text) {
  std::fprintf(stderr, "internal error: %s\n", text);
  std::abort();
}

// Compares only the ids; two empty choices are equal.
bool choice_differs(const std::optional<DeviceChoice>& a, const std::optional<DeviceChoice>& b) {
  if (a.has_value() != b.has_value()) return true;
  return a && a->id != b->id;
}

// A percentage capped at 200: 150 gives 1.5, and 500 gives 2.0.
float input_gain_for(std::uint16_t volume) { return static_cast<float>(std::min<std::uint16_t>(volume, 200)) / 100.0f; }

}  // namespace

AudioEngine::~AudioEngine() {
  monitor_stop->store(true);
  // The thread must be joined here, since destroying a joinable std::thread ends the process.
  if (monitor_thread.joinable()) monitor_thread.join();
  if (input) {
    input->health.active->store(false);
    input.reset();
  }
  if (output) {
    output->health.active->store(false);
    output.reset();
  }
}

void dispose_stream_off_thread(std::unique_ptr<DeviceStream> stream) {
  if (!stream) return;
  auto* raw = stream.release();
  try {
    std::thread([raw] {
      // The kernel keeps the first 15 bytes of the name.
      pthread_setname_np(pthread_self(), std::string(kMediaCleanupThreadName).substr(0, 15).c_str());
      delete raw;
    }).detach();
  } catch (const std::system_error&) {
    // The raw pointer no longer has an owner at this point, so a failed thread start would
    // otherwise leak the open stream.
    delete raw;  // no thread: closed here rather than never
  }
}

Result<std::unique_ptr<AudioEngine>> open_audio_engine(const MediaPreferences& preferences, bool capture_wanted,
                                                       bool keep_going) {
  auto engine = std::make_unique<AudioEngine>();
  engine->processor = make_audio_processor(preferences);
  engine->preferences = preferences;
  engine->capture_wanted = capture_wanted;
  auto request = prepare_device_switch(*engine, preferences, true);
  // The missing output alone makes prepare_device_switch return a request, so an empty one cannot
  // happen here.
  if (!request) invariant_broken("new engine has no streams");
  // Replaces the value prepare_device_switch derived from its repair argument, which was passed as
  // true above.
  request->keep_going = keep_going;
  auto opened = open_requested_streams(std::move(*request));
  if (!opened) return std::unexpected(opened.error());
  install_engine_streams(*engine, std::move(*opened));
  return engine;
}

std::optional<DeviceSwitchRequest> prepare_device_switch(const AudioEngine& engine, const MediaPreferences& preferences,
                                                         bool repair) {
  bool reopen_input = false;
  if (engine.capture_wanted) {
    // A missing stream counts as a change even without repair. It also short-circuits the health
    // check below, which dereferences engine.input. When capture is not wanted, a different
    // microphone choice reopens nothing.
    reopen_input = choice_differs(preferences.microphone, engine.preferences.microphone) || !engine.input;
    if (!reopen_input && repair)
      reopen_input = engine.input_problem.has_value() || stream_problem(engine.input->health).has_value();
  }
  bool reopen_output = choice_differs(preferences.speaker, engine.preferences.speaker) || !engine.output;
  if (!reopen_output && repair)
    reopen_output = engine.output_problem.has_value() || stream_problem(engine.output->health).has_value();
  // Preferences that differ only in volume or processing need no new stream and end here.
  if (!reopen_input && !reopen_output) return std::nullopt;
  if (!engine.mixer.mixer) invariant_broken("audio engine always has a mixer");
  DeviceSwitchRequest request;
  request.preferences = preferences;
  request.capture = engine.capture;
  request.mixer = engine.mixer;
  // The gain and the processor are shared pointers, so later preference changes on the engine act
  // on the same objects the request carries.
  request.input_gain = engine.input_gain;
  request.processor = engine.processor;
  request.reopen_input = reopen_input;
  request.reopen_output = reopen_output;
  request.keep_going = repair;
  return request;
}

void install_engine_streams(AudioEngine& engine, OpenedStreams opened) {
  // A successful open brings an empty error, which clears the earlier problem. After a failed one
  // the old stream stays in place beside the problem text, and a later call with repair asks for
  // that side again.
  if (opened.input_requested) engine.input_problem = std::move(opened.input_error);
  if (opened.output_requested) engine.output_problem = std::move(opened.output_error);
  if (opened.input) {
    if (engine.input) {
      engine.input->health.active->store(false);
      dispose_stream_off_thread(std::move(engine.input->stream));
    }
    engine.input = std::move(opened.input);
    engine.capture.cells->input_level.store(0.0f);
    reset_voice_activity_state(engine.capture);
    if (!engine.input) invariant_broken("stream installed");
    engine.input->health.active->store(true);
  }
  if (opened.output) {
    if (engine.output) {
      engine.output->health.active->store(false);
      dispose_stream_off_thread(std::move(engine.output->stream));
    }
    engine.output = std::move(opened.output);
    {
      // Nothing resampled for the old device is played on the new one.
      std::lock_guard lock(engine.mixer.mixer->mutex);
      auto& st = engine.mixer.mixer->state;
      // The rate is set and the queues emptied before the new stream is marked active below. The
      // queues are cleared in place, so the entries in streams remain.
      st.output_rate = engine.output->sample_rate;
      for (auto& [id, queue] : st.streams) queue.clear();
      st.cue_queue.clear();
      st.tone_slot.clear();
    }
    if (!engine.output) invariant_broken("stream installed");
    engine.output->health.active->store(true);
  }
  // Applied even when a side failed to open: the engine then already holds the new choice, so the
  // same preferences no longer count as a device change.
  apply_media_preferences_to_engine(engine, opened.preferences);
}

void apply_media_preferences_to_engine(AudioEngine& engine, const MediaPreferences& preferences) {
  engine.input_gain->store(input_gain_for(preferences.input_volume));
  set_output_volume_percent(engine.mixer, preferences.output_volume);
  configure_audio_processing(*engine.processor, preferences);
  engine.preferences = preferences;
}

std::optional<std::string> audio_engine_problem(AudioEngine& engine) {
  std::optional<std::string> in = engine.input_problem;
  // A problem recorded while opening takes precedence over the health of the running stream. A
  // side with neither a stream nor a recorded problem, such as an unwanted microphone, reports
  // nothing.
  if (!in && engine.input) in = stream_problem(engine.input->health);
  if (in) {
    // A dead microphone leaves neither the level meter nor the transmit gate stuck.
    engine.capture.cells->input_level.store(0.0f);
    reset_voice_activity_state(engine.capture);
  }
  std::optional<std::string> out = engine.output_problem;
  if (!out && engine.output) out = stream_problem(engine.output->health);
  if (in && out) return *in + " " + *out;
  if (in) return in;
  return out;
}

}  // namespace tovren::audio

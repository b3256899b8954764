/*
 * Turns short tables of notes into mono samples and queues them on the engine's mixer. Each
 * synthesiser adds a phase step per sample and takes its sine, scaled by an envelope that rises
 * from zero and falls back towards it, so that tones start and end without a click. The play
 * functions check for an output stream first, so nothing is synthesised for an engine without one.
 */
#include "audio/cues.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "audio/engine.h"
#include "audio/mixer.h"

namespace tovren::audio {

namespace {

struct Note {
  float frequency;
  float duration;
};

constexpr Note kCueNotes[6][2] = {
    {{660.0f, 0.06f}, {880.0f, 0.09f}},  // join
    {{880.0f, 0.06f}, {550.0f, 0.09f}},  // leave
    {{440.0f, 0.07f}, {0.0f, 0.0f}},     // mute
    {{740.0f, 0.07f}, {0.0f, 0.0f}},     // unmute
    {{660.0f, 0.05f}, {440.0f, 0.09f}},  // deafen
    {{440.0f, 0.05f}, {660.0f, 0.09f}},  // undeafen
};
constexpr std::size_t kCueNoteCounts[6] = {2, 2, 1, 1, 2, 2};
constexpr float kTwoPi = 6.2831855f;

constexpr Note kMessageNotes[] = {{740.0f, 0.055f}, {988.0f, 0.095f}};
constexpr Note kInviteNotes[] = {{523.0f, 0.07f}, {659.0f, 0.07f}, {784.0f, 0.12f}};
constexpr Note kRingNotes[] = {{784.0f, 0.2f}, {988.0f, 0.2f}, {0.0f, 0.12f}, {784.0f, 0.2f}, {988.0f, 0.2f}};

std::uint64_t note_samples(float duration) {
  const float n = duration * 48000.0f;
  // Written as a negation so that NaN is caught along with zero and negative lengths. Otherwise
  // 0.06 s gives 2880 samples.
  if (!(n > 0.0f)) return 0;
  if (n >= static_cast<float>(std::numeric_limits<std::uint64_t>::max())) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(n);
}

bool has_output(const AudioEngine& engine) { return engine.output.has_value(); }

}  // namespace

std::vector<float> tone_table_cue_samples(CallSound sound) {
  const auto index = static_cast<std::size_t>(sound);
  std::vector<float> samples;
  // The tables have six rows; a value cast from outside the enum gives an empty cue instead of a
  // read past them.
  if (index >= 6) return samples;
  float phase = 0.0f;  // carried from note to note so they join without a jump
  for (std::size_t k = 0; k < kCueNoteCounts[index]; ++k) {
    const Note note = kCueNotes[index][k];
    const std::uint64_t n = note_samples(note.duration);
    const float step = note.frequency * kTwoPi / 48000.0f;
    for (std::uint64_t j = 0; j < n; ++j) {
      const float v = static_cast<float>(j) / static_cast<float>(n);
      // Rises over the first 12% of the note and falls over the last 20%, with 1 as the ceiling
      // between. For 2880 samples the rise ends near sample 346 and the fall starts at 2304.
      const float envelope = std::min({v / 0.12f, (1.0f - v) / 0.2f, 1.0f});
      phase += step;
      samples.push_back(std::sin(phase) * envelope * 0.14f);
    }
  }
  return samples;
}

std::vector<float> notification_cue_samples(NotificationCue cue) {
  std::span<const Note> notes;
  switch (cue) {
    case NotificationCue::Message: notes = kMessageNotes; break;
    case NotificationCue::Invite: notes = kInviteNotes; break;
    case NotificationCue::Ring: notes = kRingNotes; break;
  }
  std::vector<float> samples;
  float phase = 0.0f;  // carried on from note to note
  for (const Note& note : notes) {
    const std::uint64_t n = note_samples(note.duration);
    // A pause adds zeros and leaves the phase alone, so the next note goes on from where the last
    // one stopped. In the ring this is 5760 samples, 0.12 s.
    if (note.frequency == 0.0f) {
      samples.insert(samples.end(), n, 0.0f);
      continue;
    }
    const float step = note.frequency * kTwoPi / 48000.0f;
    for (std::uint64_t i = 0; i < n; ++i) {
      const float x = static_cast<float>(i) / static_cast<float>(n);
      phase += step;
      samples.push_back(std::sin(phase) * std::min(1.0f, std::min(x / 0.1f, (1.0f - x) * 4.0f)) * 0.12f);
    }
  }
  return samples;
}

std::vector<float> push_to_talk_tone_samples(bool pressed) {
  // 3840 samples are 80 ms.
  std::vector<float> samples(3840);
  float phase = 0.0f;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const float t = static_cast<float>(i) / 3840.0f;
    const float frequency = pressed ? 800.0f + 400.0f * t : 1200.0f - 400.0f * t;
    // The phase is summed because the frequency changes with every sample; multiplying the current
    // frequency by the elapsed time would sweep too far.
    phase += frequency * kTwoPi / 48000.0f;
    const float envelope = t < 0.1f ? t / 0.1f : (t > 0.7f ? (1.0f - t) / 0.3f : 1.0f);
    samples[i] = std::sin(phase) * envelope * 0.15f;
  }
  return samples;
}

void play_tone_table_cue(AudioEngine& engine, CallSound sound) {
  if (!has_output(engine)) return;
  queue_cue_samples(engine.mixer, tone_table_cue_samples(sound));
}

void synth_push_to_talk_tone(AudioEngine& engine, bool pressed) {
  if (!has_output(engine)) return;
  queue_sound_cue(engine.mixer, push_to_talk_tone_samples(pressed));
}

void play_notification_cue(AudioEngine& engine, NotificationCue cue) {
  if (!has_output(engine)) return;
  queue_cue_samples(engine.mixer, notification_cue_samples(cue));
}

}  // namespace tovren::audio

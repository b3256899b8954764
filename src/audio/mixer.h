// The output mixer: the single sum the speaker plays. Cue and tone queues, one queue per playback
// source (a remote participant's audio, the microphone monitor), per-participant and master gains.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "audio/resampler.h"
#include "audio/sample_ring.h"

namespace tovren::audio {

// What the render side saw of one playback queue: the fewest samples a device buffer left in it over
// the current window, and how much of that surplus is still to be cut. The queue is fed on the
// producer's clock and drained on the speaker's, so a burst or a stall would otherwise stay in it as
// delay for as long as the stream lasts.
struct PlaybackBacklog {
  std::size_t lowest = static_cast<std::size_t>(-1);
  std::size_t rendered = 0;  // output frames in the current window
  std::size_t to_cut = 0;
  std::size_t margin = 0;    // samples kept beyond what the speaker takes; 0 until the first buffer
  bool flowing = false;      // the last buffer found enough samples
};

struct MixerState {
  std::deque<float> cue_queue;  // at most 2 s at the output rate
  std::deque<float> tone_slot;  // the push-to-talk tone; a new tone replaces the old
  std::map<std::uint64_t, SampleRing> streams;  // at most 1 s each
  std::map<std::uint64_t, std::string> stream_identities;
  std::map<std::uint64_t, PlaybackBacklog> stream_backlogs;
  std::map<std::string, float> participant_gains;
  // When each participant's audio last rose above the speaking level.
  std::map<std::string, std::chrono::steady_clock::time_point> heard_speaking_at;
  std::uint64_t next_stream_id = 1;
  std::uint64_t playback_gaps = 0;  // buffers a flowing playback queue could not fill
  float master_gain = 1.0f;
  std::uint32_t output_rate = kInternalRateHz;

  static constexpr std::uint32_t kInternalRateHz = 48000;
};

struct OutputMixer {
  std::mutex mutex;
  MixerState state;
};

// What producers hold: the mixer and the participant-playback flag (false while deafened).
struct MixerHandle {
  std::shared_ptr<OutputMixer> mixer = std::make_shared<OutputMixer>();
  std::shared_ptr<std::atomic<bool>> playback_enabled = std::make_shared<std::atomic<bool>>(true);
};

// One registered source; releasing it unregisters it and drops what the mixer still holds for it.
class PlaybackStream {
 public:
  PlaybackStream(MixerHandle handle, std::uint64_t id, std::uint32_t output_rate);
  PlaybackStream(const PlaybackStream&) = delete;
  PlaybackStream& operator=(const PlaybackStream&) = delete;
  ~PlaybackStream();

  std::uint64_t id() const { return id_; }

 private:
  friend void queue_playback_samples(PlaybackStream& stream, std::span<const float> samples);
  MixerHandle handle_;
  std::uint64_t id_;
  std::mutex resampler_mutex_;
  LinearResampler resampler_;
};

// Called by the render callback under the mixer's lock before it mixes a device buffer of `frames`:
// a playback queue that kept more than its margin through a whole window is shortened to it, with a
// short crossfade at each cut, at most a quarter of each buffer unless what is cut is silence. A
// buffer the queue could not fill widens that stream's margin by kBacklogWiden; it narrows again by
// kBacklogNarrow a window, never below kBacklogMargin. Every millisecond of margin is a millisecond
// more before a remote sound is heard: the least margin covers the jitter of a steady producer, and
// a less steady one widens it for itself.
void trim_playback_backlogs(MixerState& state, std::size_t frames);
inline constexpr std::chrono::milliseconds kBacklogWindow{500};
inline constexpr std::chrono::microseconds kBacklogMargin{2500};
inline constexpr std::chrono::microseconds kBacklogWiden{5000};
inline constexpr std::chrono::microseconds kBacklogNarrow{250};
inline constexpr std::chrono::milliseconds kBacklogMarginMost{40};

// Called by the render callback under the mixer's lock for each device buffer: `out` gets, frame by
// frame, the participants' streams (each at its gain, none while deafened), the cue and the tone,
// at the master gain and clamped; what it takes leaves the queues. A buffer mixed in pieces gives
// what it gives whole.
void mix_block(MixerState& state, bool playback_enabled, std::span<float> out);

std::unique_ptr<PlaybackStream> register_playback_stream(const MixerHandle& handle, std::string identity);
// 48,000 Hz mono samples, converted to the mixer's current output rate.
void queue_playback_samples(PlaybackStream& stream, std::span<const float> samples);
// The participants heard above the speaking level within the speaking hold before `now`.
std::vector<std::string> speaking_identities(const MixerHandle& handle, std::chrono::steady_clock::time_point now);
// RMS of a block that counts as speech (about -40 dBFS), and how long a participant stays marked.
inline constexpr float kSpeakingRms = 0.01f;
inline constexpr std::chrono::milliseconds kSpeakingHold{400};
void queue_cue_samples(const MixerHandle& handle, std::span<const float> samples);
void queue_sound_cue(const MixerHandle& handle, std::span<const float> samples);
// Whether a cue or a tone is still queued to play.
bool sound_cue_queued(const MixerHandle& handle);
void set_playback_enabled(const MixerHandle& handle, bool enabled);
void set_output_volume_percent(const MixerHandle& handle, std::uint16_t percent);
void set_participant_gain(const MixerHandle& handle, const std::string& identity, std::uint16_t percent);

}  // namespace tovren::audio

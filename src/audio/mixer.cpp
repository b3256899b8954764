/*
 * Turns the producers' 48,000 Hz blocks into samples at the output device's rate, holds them in
 * queues, and sums those queues into the buffers the speaker takes. Producers register a stream,
 * then push blocks into it; cues and tones go into two queues of their own. On the render side,
 * trim_playback_backlogs shortens queues that have grown too long and mix_block then drains them,
 * both for the same buffer. All of them share MixerState: the functions that take a handle or a
 * stream lock the mutex themselves, while the two render functions rely on the caller holding it.
 */
#include "audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace tovren::audio {

namespace {

// Uses a fresh resampler for each call, so a cue is converted on its own, with nothing carried
// over from the one before.
void append_resampled(std::deque<float>& queue, std::span<const float> samples, std::uint32_t output_rate) {
  LinearResampler resampler(MixerState::kInternalRateHz, output_rate);
  const auto converted = resample_linear(resampler, samples);
  queue.insert(queue.end(), converted.begin(), converted.end());
}

// Drops the oldest samples. mix_block also uses it to consume: the limit it passes is what should
// remain.
void keep_newest(std::deque<float>& queue, std::size_t limit) {
  if (queue.size() > limit) queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(queue.size() - limit));
}

// Multiplies before dividing to keep the fraction until the end, then rounds down: 2,500 us is 120
// samples at 48,000 Hz and 110 at 44,100 Hz.
std::size_t samples_in(std::chrono::microseconds span, std::uint32_t rate) {
  return static_cast<std::size_t>(span.count()) * rate / 1'000'000;
}

// Cuts `cut` samples from the front of the queue: the samples before the cut fade out while those
// after it fade in, so the wave carries on without a step.
void cut_front(SampleRing& queue, std::size_t cut, std::size_t fade) {
  // `cut` must not exceed the queue's size, or this unsigned subtraction wraps. The fade shrinks
  // to what is left after the cut.
  fade = std::min(fade, queue.size() - cut);
  // Backwards, so that a cut shorter than the fade still blends samples nothing has written yet.
  for (std::size_t i = fade; i-- > 0;) {
    // With a fade of 48 the weight runs from 1/49 to 48/49, so neither end repeats a sample
    // unblended.
    const float w = static_cast<float>(i + 1) / static_cast<float>(fade + 1);
    queue[cut + i] = queue[i] * (1.0f - w) + queue[cut + i] * w;
  }
  queue.drop_front(cut);
}

bool quiet(const SampleRing& queue, std::size_t count) {
  constexpr float kQuiet = 0.002f;  // about -54 dBFS
  for (std::size_t i = 0; i < count; ++i)
    if (std::abs(queue[i]) > kQuiet) return false;
  return true;
}

}  // namespace

PlaybackStream::PlaybackStream(MixerHandle handle, std::uint64_t id, std::uint32_t output_rate)
    : handle_(std::move(handle)), id_(id), resampler_(MixerState::kInternalRateHz, output_rate) {}

// The render side walks these maps under the same lock, so it never meets a half-removed stream.
// Ids only count up, so a later stream does not inherit an old entry.
PlaybackStream::~PlaybackStream() {
  std::lock_guard lock(handle_.mixer->mutex);
  handle_.mixer->state.streams.erase(id_);
  handle_.mixer->state.stream_identities.erase(id_);
  handle_.mixer->state.stream_backlogs.erase(id_);
}

void trim_playback_backlogs(MixerState& state, std::size_t frames) {
  const std::uint32_t rate = state.output_rate;
  const std::size_t window = samples_in(kBacklogWindow, rate);
  const std::size_t least = samples_in(kBacklogMargin, rate);
  const std::size_t most = samples_in(kBacklogMarginMost, rate);
  // At least one sample, so that a low rate cannot round the step to nothing and freeze the
  // margin.
  const std::size_t widen = std::max<std::size_t>(samples_in(kBacklogWiden, rate), 1);
  const std::size_t narrow = std::max<std::size_t>(samples_in(kBacklogNarrow, rate), 1);
  const std::size_t fade = std::max<std::size_t>(rate / 1000, 1);  // 1 ms
  for (auto& [id, queue] : state.streams) {
    auto& b = state.stream_backlogs[id];
    if (b.margin == 0) b.margin = least;
    // At 48,000 Hz the margin starts at 120 samples, and each gap adds 240 up to 1,920. Only the
    // first short buffer after a flowing one counts, so a participant who stays silent neither
    // widens the margin nor adds to the gap count.
    if (queue.size() < frames) {
      // A gap: whatever was to be cut is gone already, and the producer is less steady than the
      // margin allowed for.
      if (b.flowing) {
        b.margin = std::min(most, b.margin + widen);
        ++state.playback_gaps;
      }
      b.flowing = false;
      b.to_cut = 0;
      b.lowest = static_cast<std::size_t>(-1);
      b.rendered = 0;
      continue;
    }
    b.flowing = true;
    if (b.to_cut > 0) {
      // Leaves at least `frames` samples, so a cut never causes a gap in the buffer about to be
      // mixed. With 480 frames and 600 samples to cut, audible sound loses 120 a buffer over five
      // buffers; silence can go at once.
      std::size_t cut = std::min(b.to_cut, queue.size() - frames);
      if (!quiet(queue, std::min(queue.size(), cut + fade))) cut = std::min(cut, std::max<std::size_t>(frames / 4, 1));
      cut_front(queue, cut, fade);
      b.to_cut -= cut;
    }
    // Measured after the cut, so samples already removed are not counted as surplus a second time.
    b.lowest = std::min(b.lowest, queue.size() - frames);
    b.rendered += frames;
    // At 48,000 Hz a window is 24,000 frames, or 50 buffers of 480. If the lowest surplus was 720
    // and the margin is 120, 600 samples are to be cut. The margin narrows only after that sum, by
    // 12 a window, so one gap's widening takes 20 windows to fade.
    if (b.rendered >= window) {
      // The fewest samples left over a whole window: that much more than the margin was never needed.
      b.to_cut = b.lowest > b.margin ? b.lowest - b.margin : 0;
      if (b.margin > least) b.margin = std::max(least, b.margin - std::min(narrow, b.margin - least));
      b.lowest = static_cast<std::size_t>(-1);
      b.rendered = 0;
    }
  }
}

namespace {

// The gain set for a stream's identity, or for the Matrix user of a device stream's identity.
float participant_gain(std::uint64_t id, const std::map<std::uint64_t, std::string>& identities,
                       const std::map<std::string, float>& gains) {
  // Static, so that the reference below can bind to it without copying a string.
  static const std::string unnamed;
  const auto named = identities.find(id);
  const std::string& identity = named == identities.end() ? unnamed : named->second;
  if (auto g = gains.find(identity); g != gains.end()) return g->second;
  // Cuts at the last colon, since the user's own name holds one: "@a:b:DEV" falls back to "@a:b".
  if (auto colon = identity.rfind(':'); colon != std::string::npos)
    if (auto u = gains.find(identity.substr(0, colon)); u != gains.end()) return u->second;
  return 1.0f;
}

// Takes out.size() samples from the front of the queue (silence where it runs out), adding each
// times `gain` into `out` when `add`.
void drain_into(SampleRing& queue, std::span<float> out, bool add, float gain) {
  if (add)
    queue.for_front(out.size(), [&](std::span<const float> run, std::size_t at) {
      for (std::size_t i = 0; i < run.size(); ++i) out[at + i] += run[i] * gain;
    });
  // Runs while deafened too, so the queues keep pace with their producers instead of filling up.
  queue.drop_front(out.size());
}

// A queue's sample `i` places from its front, 0 past its end.
float front_or_silence(const std::deque<float>& queue, std::size_t i) { return i < queue.size() ? queue[i] : 0.0f; }

}  // namespace

void mix_block(MixerState& state, bool playback_enabled, std::span<float> out) {
  std::fill(out.begin(), out.end(), 0.0f);
  for (auto& [id, queue] : state.streams) {
    const float gain = playback_enabled && !state.participant_gains.empty()
                           ? participant_gain(id, state.stream_identities, state.participant_gains)
                           : 1.0f;
    drain_into(queue, out, playback_enabled, gain);
  }
  if (state.cue_queue.empty() && state.tone_slot.empty()) {
    for (auto& v : out) v = std::clamp(v * state.master_gain, -1.0f, 1.0f);
    return;
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Cue and tone ignore `playback_enabled`, so they are heard while deafened. Both play from
    // their fronts at the same time, not one after the other.
    const float a = front_or_silence(state.cue_queue, i);
    const float b = front_or_silence(state.tone_slot, i);
    out[i] = std::clamp((out[i] + (a + b)) * state.master_gain, -1.0f, 1.0f);
  }
  // With 1,000 queued and 480 mixed, 520 remain. The inner minimum keeps a queue shorter than the
  // buffer from wrapping below zero.
  keep_newest(state.cue_queue, state.cue_queue.size() - std::min(out.size(), state.cue_queue.size()));
  keep_newest(state.tone_slot, state.tone_slot.size() - std::min(out.size(), state.tone_slot.size()));
}

std::unique_ptr<PlaybackStream> register_playback_stream(const MixerHandle& handle, std::string identity) {
  std::uint64_t id = 0;
  std::uint32_t rate = 0;
  {
    std::lock_guard lock(handle.mixer->mutex);
    auto& st = handle.mixer->state;
    id = st.next_stream_id++;
    st.streams[id] = {};
    st.stream_identities[id] = std::move(identity);
    rate = st.output_rate;
  }
  return std::make_unique<PlaybackStream>(handle, id, rate);
}

// Takes the mixer's lock twice, briefly, and resamples between the two, so the render callback
// does not wait for the conversion.
void queue_playback_samples(PlaybackStream& stream, std::span<const float> samples) {
  auto& mixer = *stream.handle_.mixer;
  std::uint32_t rate = 0;
  {
    std::lock_guard lock(mixer.mutex);
    rate = mixer.state.output_rate;
  }
  double energy = 0;
  for (float sample : samples) energy += static_cast<double>(sample) * sample;
  // Judged on the block as it arrived, before any gain, so turning a participant down does not
  // hide that they speak. The empty check avoids dividing by zero.
  const bool speech = !samples.empty() && std::sqrt(energy / static_cast<double>(samples.size())) >= kSpeakingRms;
  std::vector<float> converted;
  {
    std::lock_guard lock(stream.resampler_mutex_);
    if (stream.resampler_.output_rate != rate) stream.resampler_ = LinearResampler(MixerState::kInternalRateHz, rate);
    converted = resample_linear(stream.resampler_, samples);
  }
  std::lock_guard lock(mixer.mutex);
  auto& st = mixer.state;
  // These samples were converted for the old rate and would play at the wrong pitch.
  if (st.output_rate != rate) return;  // the output device changed meanwhile
  st.streams[stream.id_].push_back(converted, st.output_rate);
  if (speech) {
    auto identity = st.stream_identities.find(stream.id_);
    // The microphone monitor (no identity) is nobody speaking.
    if (identity != st.stream_identities.end() && !identity->second.empty()) st.heard_speaking_at[identity->second] = std::chrono::steady_clock::now();
  }
}

std::vector<std::string> speaking_identities(const MixerHandle& handle, std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(handle.mixer->mutex);
  std::vector<std::string> speaking;
  for (const auto& [identity, at] : handle.mixer->state.heard_speaking_at)
    if (now - at <= kSpeakingHold) speaking.push_back(identity);
  return speaking;
}

// Cues queue up one behind another; past the limit the oldest samples go first.
void queue_cue_samples(const MixerHandle& handle, std::span<const float> samples) {
  std::lock_guard lock(handle.mixer->mutex);
  auto& st = handle.mixer->state;
  append_resampled(st.cue_queue, samples, st.output_rate);
  keep_newest(st.cue_queue, 2 * static_cast<std::size_t>(st.output_rate));
}

void queue_sound_cue(const MixerHandle& handle, std::span<const float> samples) {
  std::lock_guard lock(handle.mixer->mutex);
  auto& st = handle.mixer->state;
  st.tone_slot.clear();
  append_resampled(st.tone_slot, samples, st.output_rate);
}

bool sound_cue_queued(const MixerHandle& handle) {
  std::lock_guard lock(handle.mixer->mutex);
  return !handle.mixer->state.cue_queue.empty() || !handle.mixer->state.tone_slot.empty();
}

// The flag changes before the queues are emptied, so a buffer that reads it after the clearing
// adds no stream audio.
void set_playback_enabled(const MixerHandle& handle, bool enabled) {
  handle.playback_enabled->store(enabled);
  if (enabled) return;
  // Undeafening starts from silence, not from stale audio.
  std::lock_guard lock(handle.mixer->mutex);
  for (auto& [id, queue] : handle.mixer->state.streams) queue.clear();
}

void set_output_volume_percent(const MixerHandle& handle, std::uint16_t percent) {
  std::lock_guard lock(handle.mixer->mutex);
  // 150 becomes a gain of 1.5, and anything above 200 becomes 2.0. It scales cues and tones as
  // well as streams.
  handle.mixer->state.master_gain = static_cast<float>(std::min<std::uint16_t>(percent, 200)) / 100.0f;
}

// Stored by identity rather than stream id, so it can be set before a stream exists and outlives
// it.
void set_participant_gain(const MixerHandle& handle, const std::string& identity, std::uint16_t percent) {
  std::lock_guard lock(handle.mixer->mutex);
  handle.mixer->state.participant_gains[identity] = static_cast<float>(std::min<std::uint16_t>(percent, 200)) / 100.0f;
}

}  // namespace tovren::audio

// Call sounds and push-to-talk tones, synthesised as 48,000 Hz mono samples each time they play.
#pragma once

#include <cstdint>
#include <vector>

namespace tovren::audio {

struct AudioEngine;

enum class CallSound : std::uint8_t { Join = 0, Leave = 1, Mute = 2, Unmute = 3, Deafen = 4, Undeafen = 5 };

// The cues outside a call's own sounds (a frequency of 0 in their notes is a pause): a new message,
// a new invitation and the ring of an incoming call.
enum class NotificationCue : std::uint8_t { Message = 0, Invite = 1, Ring = 2 };

std::vector<float> tone_table_cue_samples(CallSound sound);
std::vector<float> notification_cue_samples(NotificationCue cue);
std::vector<float> push_to_talk_tone_samples(bool pressed);

// Queue on the engine's mixer: cues one after another, a push-to-talk tone replacing the previous.
// Nothing happens on an engine without an output stream.
void play_tone_table_cue(AudioEngine& engine, CallSound sound);
void synth_push_to_talk_tone(AudioEngine& engine, bool pressed);
void play_notification_cue(AudioEngine& engine, NotificationCue cue);

}  // namespace tovren::audio

#include "ui/ptt/ptt_handlers.h"

#include <QTimer>

#include <algorithm>

#include "ui/root/tovren.h"

namespace tovren::ui::ptt {

namespace {
void release_now(Tovren& t) {
  t.call_controller().set_push_to_talk_held(false);
  apply_voice_settings(t.call_controller(), t.state().settings);
}
}  // namespace

void apply_voice_settings(CallController& call, const LiveSettings& s) {
  call.set_voice_input_mode(s.voice_input_mode, s.voice_activation_threshold, s.voice_silence_threshold, s.voice_hold_ms);
  call.set_push_to_talk_held(call.local_audio_state().push_to_talk_held);
}

void press_key(RootUpdate& u, const KeyPress& press, const CallSnapshot& call) {
  if (press.repeat) return;
  const LiveSettings& s = u.state.settings;
  if (call.phase != CallPhase::Connected || s.voice_input_mode != VoiceInputMode::PushToTalk || s.push_to_talk_keys.empty()) return;
  bool matched = std::any_of(s.push_to_talk_keys.begin(), s.push_to_talk_keys.end(),
                             [&](const std::string& b) { return binding_matches_press(b, press.key, press.modifiers); });
  if (!matched) return;
  ++u.state.ptt.release_generation;
  u.effect([was_held = call.push_to_talk_held](Tovren& t) {
    CallController& controller = t.call_controller();
    const LiveSettings& s = t.state().settings;
    controller.set_push_to_talk_held(true);
    bool held = controller.local_audio_state().push_to_talk_held;
    controller.set_voice_input_mode(VoiceInputMode::PushToTalk, s.voice_activation_threshold, s.voice_silence_threshold,
                                    s.voice_hold_ms);
    controller.set_push_to_talk_held(held);
    if (!was_held) controller.play_push_to_talk_tone(true);
  });
}

void release_key(RootUpdate& u, const std::string& key, const CallSnapshot& call) {
  const LiveSettings& s = u.state.settings;
  if (s.voice_input_mode != VoiceInputMode::PushToTalk || !call.push_to_talk_held) return;
  if (!bindings_mention_key(s.push_to_talk_keys, key)) return;
  // The release itself (tone, release delay) belongs to the push-to-talk service; without its delay
  // the held flag clears at once.
  u.effect([](Tovren& t) { t.call_controller().play_push_to_talk_tone(false); });
  if (s.ptt_release_delay_ms == 0) {
    u.effect(release_now);
    return;
  }
  std::uint64_t generation = ++u.state.ptt.release_generation;
  u.effect([generation, delay = static_cast<int>(s.ptt_release_delay_ms)](Tovren& t) {
    QTimer::singleShot(delay, &t, [root = &t, generation] {
      root->update([generation](RootUpdate& step) { release_delay_elapsed(step, generation); });
    });
  });
}

void release_delay_elapsed(RootUpdate& u, std::uint64_t generation) {
  if (generation != u.state.ptt.release_generation) return;
  u.effect(release_now);
}

void choose_backend(RootUpdate& u, PttBackend backend) {
  if (u.state.settings.push_to_talk_backend == backend) return;
  u.state.settings.push_to_talk_backend = backend;
  u.state.status_text = "Rebinding push-to-talk...";
  u.save_settings();
  u.effect([](Tovren& t) { emit t.pushToTalkRebindRequested(); });
}

}  // namespace tovren::ui::ptt

// What the window's own push-to-talk keys and the backend choice do. Holding and releasing the
// call's microphone belongs to the call controller, reached through effects.
#pragma once

#include <cstdint>
#include <string>

#include "call/call_controller.h"
#include "ui/ptt/ptt_keys.h"
#include "ui/root/root_update.h"

namespace tovren::ui::ptt {

struct KeyPress {
  std::string key;
  PttModifiers modifiers;
  bool repeat = false;
};

// A press that matches a binding holds push-to-talk in a connected push-to-talk call (the tone
// plays on the first press only); key repeats are ignored.
void press_key(RootUpdate& u, const KeyPress& press, const CallSnapshot& call);
// A release of a key any binding names ends it, at once or after the release delay.
void release_key(RootUpdate& u, const std::string& key, const CallSnapshot& call);
// The release delay of `generation` ended; a press or release since then has replaced it.
void release_delay_elapsed(RootUpdate& u, std::uint64_t generation);
// Another backend is bound again and saved.
void choose_backend(RootUpdate& u, PttBackend backend);

// The voice settings as the call takes them, the held flag handed on again.
void apply_voice_settings(CallController& call, const LiveSettings& settings);

}  // namespace tovren::ui::ptt

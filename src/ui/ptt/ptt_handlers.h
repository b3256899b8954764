// What the window's own push-to-talk keys, the global backends' events and the binding editor do.
// Holding and releasing the call's microphone belongs to the call controller, reached through
// effects.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "call/call_controller.h"
#include "ui/ptt/ptt_keys.h"
#include "ui/app/root_access.h"
#include "ui/app/root_update.h"

namespace tovren::ui::ptt {

inline constexpr const char* kRebindingStatus = "Rebinding push-to-talk...";

struct KeyPress {
  std::string key;
  PttModifiers modifiers;
  bool repeat = false;
};

// A press that matches a binding holds push-to-talk in a connected push-to-talk call (the tone
// plays on the first press only); key repeats are ignored. While a binding row records, the key is
// recorded instead.
void press_key(RootUpdate& u, const KeyPress& press, const CallSnapshot& call);
// A release of a key any binding names ends it, at once or after the release delay.
void release_key(RootUpdate& u, const std::string& key, const CallSnapshot& call);
// The release delay of `generation` ended; a press or release since then has replaced it.
void release_delay_elapsed(RootUpdate& u, std::uint64_t generation);
// Another backend is bound again and saved.
void choose_backend(RootUpdate& u, PttBackend backend);

// Holds push-to-talk (a press cancels a pending delayed release).
void press_push_to_talk(RootUpdate& u, const CallSnapshot& call);
// Lets go of push-to-talk, at once or after the release delay; the release tone plays now.
void release_push_to_talk(RootUpdate& u, const CallSnapshot& call);

enum class GlobalAction : std::uint8_t { Press = 0, Release = 1, Toggle = 2 };
// One event of a global source, applied only when `connected_past` (the call was connected at or
// before the event's instant); otherwise it is dropped, not kept for later.
void apply_global_action(RootUpdate& u, GlobalAction action, bool connected_past, const CallSnapshot& call);

// An input-mode option row: the call takes the mode at once, and push-to-talk is let go; voice
// activity starts its meter's feed.
void choose_voice_mode(RootUpdate& u, VoiceInputMode mode);

// Whether a key or button press belongs to the control that has the keyboard rather than to
// push-to-talk: while the quick switcher is open, while the message search field of an open panel
// has it (its menu closed), and while it is inside the thread browser. Releases always go on.
bool presses_held_back(const RootState& state, std::string_view focused_control, bool focus_in_thread_browser);

// The token a mouse button is bound by ("MOUSELEFT" ... "MOUSE5"), for a Qt::MouseButton.
std::optional<std::string> mouse_binding_token(int button);
// A mouse button pressed or released anywhere in the window: a binding that is exactly its token
// presses or releases push-to-talk. Nothing while a binding row records (only the row's own box
// records a button), and no press while it is held back (`presses_held_back`).
void press_mouse_button(RootAccess& root, int button, bool held_back);
void release_mouse_button(RootAccess& root, int button);

// The binding editor of the settings window.
void add_push_to_talk_binding(RootUpdate& u);
void delete_push_to_talk_binding(RootUpdate& u, std::size_t row);
void toggle_ptt_recording(RootUpdate& u, std::size_t row);
void stop_ptt_recording(RootUpdate& u);
// Stores a recorded binding into `row` (when it still exists), rebinds, saves and ends the recording.
void set_push_to_talk_binding(RootUpdate& u, std::size_t row, std::string text);
// Key up while recording: a modifier let go alone becomes the binding.
void finish_ptt_modifier_recording(RootUpdate& u, const std::string& key, bool raw_recorder_running);
// A mouse button pressed on a row's binding box ("MOUSELEFT" ...).
void record_ptt_mouse_button(RootUpdate& u, std::size_t row, const std::string& token);
// A token of the raw input recorder; dropped while nothing records.
void apply_recorded_ptt_token(RootUpdate& u, const std::string& token);

// The voice settings as the call takes them, the held flag handed on again.
void apply_voice_settings(CallController& call, const LiveSettings& settings);

}  // namespace tovren::ui::ptt

/*
 * Decides when push-to-talk is pressed and let go, and edits its bindings. Window keys, mouse
 * buttons and global sources end in the same press and release functions, which request effects
 * instead of touching the call. A release may be delayed, and a generation counter in the state
 * makes a later press cancel it. While a binding row records, window keys go to that row, and a
 * finished recording is written, saved and followed by a rebind request.
 */
#include "ui/ptt/ptt_handlers.h"

#include <QString>
#include <QTimer>

#include <algorithm>
#include <cctype>

#include "ui/settings/voice_activity.h"


namespace tovren::ui::ptt {

namespace {
// Goes through QString so that letters outside ASCII are raised too, which a bytewise toupper
// would not do for UTF-8.
std::string upper(const std::string& text) { return QString::fromStdString(text).toUpper().toStdString(); }

// The status is set first, so the user sees that a rebind is under way until its result replaces
// the text.
void request_rebind(RootUpdate& u) {
  u.state.ptt.status_text = kRebindingStatus;
  u.request(effect::RebindPushToTalk{});
}

// An empty record clears both the row and any pending modifier.
void end_recording(RootUpdate& u) { u.state.ptt.binding_recording = {}; }
}  // namespace

void apply_voice_settings(CallController& call, const LiveSettings& s) {
  call.set_voice_input_mode(s.voice_input_mode, s.voice_activation_threshold, s.voice_silence_threshold, s.voice_hold_ms);
  // Sends the held state again after the mode change, with the value the call already has.
  call.set_push_to_talk_held(call.local_audio_state().push_to_talk_held);
}

void press_push_to_talk(RootUpdate& u, const CallSnapshot& call) {
  const LiveSettings& s = u.state.settings;
  if (call.phase != CallPhase::Connected || s.voice_input_mode != VoiceInputMode::PushToTalk) return;
  // Makes a delayed release still waiting out of date. Released at generation 4 and pressed again,
  // the counter reads 5, and the old step does nothing.
  ++u.state.ptt.release_generation;
  // The effect is told whether the key was already held before this press.
  u.request(effect::PressPushToTalk{call.push_to_talk_held});
}

void release_push_to_talk(RootUpdate& u, const CallSnapshot& call) {
  const LiveSettings& s = u.state.settings;
  // The call phase is not tested here, unlike for a press, so a key held when the call drops can
  // still be let go.
  if (s.voice_input_mode != VoiceInputMode::PushToTalk || !call.push_to_talk_held) return;
  u.request(effect::PushToTalkReleaseTone{});
  // The setting is capped, so an overlarge stored value cannot keep the microphone open beyond the
  // limit.
  const std::uint64_t delay = std::min(s.ptt_release_delay_ms, kMaxPttReleaseDelayMs);
  if (delay == 0) {
    u.request(effect::LetGoPushToTalk{});
    return;
  }
  // The step carries the counter's new value; it lets go only if nothing has moved the counter
  // since.
  std::uint64_t generation = ++u.state.ptt.release_generation;
  u.request(effect::StepAfter{std::chrono::milliseconds(delay),
                               [generation](RootUpdate& step) { release_delay_elapsed(step, generation); }});
}

// Tells the caller when typing has priority: in the quick switcher, in the search field with no
// search menu open, or with focus in the thread browser.
bool presses_held_back(const RootState& state, std::string_view focused_control, bool focus_in_thread_browser) {
  if (state.layers.quick_switcher) return true;
  const SearchPanelState& search = state.search_panel;
  if (state.main_view == MainView::Conversation && search.open && search.open_menu == SearchMenu::None &&
      focused_control == "search-query")
    return true;
  return state.layers.thread_browser && focus_in_thread_browser;
}

void press_key(RootUpdate& u, const KeyPress& press, const CallSnapshot& call) {
  BindingRecording& recording = u.state.ptt.binding_recording;
  // Recording comes before the matching below; otherwise pressing a key already bound would open
  // the microphone during recording.
  if (recording.row) {
    // While a row records, the keys become its binding and never press push-to-talk.
    if (press.repeat) return;
    const std::string key = upper(press.key);
    if (key == "ESCAPE" || key == "ESC") {  // the window names it "Esc"
      stop_ptt_recording(u);
      return;
    }
    if (auto modifier = canonical_modifier_name(key)) {
      // A modifier alone is just remembered: it may be the start of a combination, or the whole
      // binding if it is released with no other key.
      recording.pending_modifier = std::string(*modifier);
      return;
    }
    recording.pending_modifier.reset();
    // The prefix has a fixed order whatever order the keys were pressed in: Shift, then Ctrl, then
    // k gives "CTRL + SHIFT + K".
    std::string text;
    for (auto [held, name] : {std::pair{press.modifiers.control, "CTRL"}, std::pair{press.modifiers.alt, "ALT"},
                              std::pair{press.modifiers.shift, "SHIFT"}, std::pair{press.modifiers.platform, "CMD"}})
      if (held) text += std::string(name) + " + ";
    set_push_to_talk_binding(u, *recording.row, text + key);
    return;
  }
  // Autorepeat of a held key is one press, not many.
  if (press.repeat) return;
  const LiveSettings& s = u.state.settings;
  bool matched = std::any_of(s.push_to_talk_keys.begin(), s.push_to_talk_keys.end(),
                             [&](const std::string& b) { return binding_matches_press(b, press.key, press.modifiers); });
  if (matched) press_push_to_talk(u, call);
}

void release_key(RootUpdate& u, const std::string& key, const CallSnapshot& call) {
  if (u.state.ptt.binding_recording.row) return;
  // Asks whether any binding mentions the key, not whether a whole combination matches, so letting
  // go of one part of a combination is enough to release.
  if (!bindings_mention_key(u.state.settings.push_to_talk_keys, key)) return;
  release_push_to_talk(u, call);
}

void release_delay_elapsed(RootUpdate& u, std::uint64_t generation) {
  // A different value means a newer press or release has taken over, and that one decides.
  if (generation != u.state.ptt.release_generation) return;
  u.request(effect::LetGoPushToTalk{});
}

void choose_backend(RootUpdate& u, PttBackend backend) {
  // Choosing the current backend again neither saves nor rebinds.
  if (u.state.settings.push_to_talk_backend == backend) return;
  u.state.settings.push_to_talk_backend = backend;
  u.save_settings();
  request_rebind(u);
}

void apply_global_action(RootUpdate& u, GlobalAction action, bool connected_past, const CallSnapshot& call) {
  if (!connected_past) return;
  // Toggle is settled against the call's held state: held becomes a release, otherwise a press.
  if (action == GlobalAction::Toggle) action = call.push_to_talk_held ? GlobalAction::Release : GlobalAction::Press;
  if (action == GlobalAction::Press) press_push_to_talk(u, call);
  else release_push_to_talk(u, call);
}

void choose_voice_mode(RootUpdate& u, VoiceInputMode mode) {
  u.state.settings.voice_input_mode = mode;
  // Requested for every mode, so that a key held at the switch does not stay held in the new one.
  u.request(effect::LetGoPushToTalk{});
  if (mode == VoiceInputMode::VoiceActivity) settings::start_voice_activity_meter(u);
  u.save_settings();
}

// Turns a Qt button value into the name used in bindings; other buttons give nothing and so cannot
// be bound or pressed.
std::optional<std::string> mouse_binding_token(int button) {
  switch (button) {
    case Qt::LeftButton: return "MOUSELEFT";
    case Qt::RightButton: return "MOUSERIGHT";
    case Qt::MiddleButton: return "MOUSEMIDDLE";
    case Qt::BackButton: return "MOUSE4";
    case Qt::ForwardButton: return "MOUSE5";
    default: return std::nullopt;
  }
}

namespace {
// Compares the whole text without regard to case: "mouse4" matches MOUSE4, but "CTRL + MOUSE4"
// does not.
bool some_binding_is(const std::vector<std::string>& bindings, const std::string& token) {
  return std::any_of(bindings.begin(), bindings.end(), [&](const std::string& b) {
    return b.size() == token.size() && std::equal(b.begin(), b.end(), token.begin(), [](char x, char y) {
             // The cast is needed because toupper is undefined for negative char values.
             return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
  });
}

// Filters before run_update, so clicks that match no binding cause no state update.
template <typename Act>
void mouse_button(RootAccess& root, int button, bool held_back, Act act) {
  auto token = mouse_binding_token(button);
  const RootState& state = root.root_state();
  if (!token || state.ptt.binding_recording.row || held_back) return;
  if (!some_binding_is(state.settings.push_to_talk_keys, *token)) return;
  // The call's state is taken once, before the update, and handed to the action by reference while
  // it runs.
  const CallSnapshot call = root.call_snapshot();
  root.run_update([&](RootUpdate& u) { act(u, call); });
}
}  // namespace

void press_mouse_button(RootAccess& root, int button, bool held_back) {
  mouse_button(root, button, held_back, press_push_to_talk);
}
// A release always goes on: a press made before the switcher opened is let go.
void release_mouse_button(RootAccess& root, int button) { mouse_button(root, button, false, release_push_to_talk); }

void add_push_to_talk_binding(RootUpdate& u) {
  // The new row is blank until recorded; no rebind is requested, as there is no key to bind yet.
  u.state.settings.push_to_talk_keys.emplace_back();
  u.save_settings();
}

void delete_push_to_talk_binding(RootUpdate& u, std::size_t row) {
  auto& keys = u.state.settings.push_to_talk_keys;
  if (row >= keys.size()) return;
  keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(row));
  // Later rows have moved up by one, so a recording that kept its index would write to the wrong
  // row.
  end_recording(u);
  request_rebind(u);
  u.save_settings();
}

void toggle_ptt_recording(RootUpdate& u, std::size_t row) {
  BindingRecording& recording = u.state.ptt.binding_recording;
  // Pressing the button of the recording row stops it; pressing another row's button moves the
  // recording there.
  if (recording.row == row) {
    end_recording(u);
    return;
  }
  // Clears a modifier left pending from the previous row before the new one starts.
  recording = {};
  recording.row = row;
  // The next keys must reach the window's key handlers, not the button.
  u.focus("tovren-root");
}

void stop_ptt_recording(RootUpdate& u) { end_recording(u); }

void set_push_to_talk_binding(RootUpdate& u, std::size_t row, std::string text) {
  auto& keys = u.state.settings.push_to_talk_keys;
  // The row may have been deleted meanwhile; the text is then dropped, and the recording still
  // ends.
  if (row < keys.size()) {
    keys[row] = std::move(text);
    request_rebind(u);
  }
  u.save_settings();
  end_recording(u);
}

// Runs on a key release and completes a binding made of one modifier alone, such as pressing and
// releasing Alt.
void finish_ptt_modifier_recording(RootUpdate& u, const std::string& key, bool raw_recorder_running) {
  BindingRecording& recording = u.state.ptt.binding_recording;
  if (!recording.row) return;
  std::optional<std::string> pending = std::move(recording.pending_modifier);
  // A moved-from optional still holds a value, so it is reset by hand; the pending modifier is
  // used up by this release whatever follows.
  recording.pending_modifier.reset();
  auto released = canonical_modifier_name(upper(key));
  // Releasing another key than the pending modifier records nothing, and the row goes on waiting.
  if (!pending || !released || *released != *pending) return;
  // The raw recorder names the side of a generic modifier; wait for its token.
  if ((*pending == "CTRL" || *pending == "ALT" || *pending == "SHIFT") && raw_recorder_running) return;
  set_push_to_talk_binding(u, *recording.row, *pending);
}

void record_ptt_mouse_button(RootUpdate& u, std::size_t row, const std::string& token) {
  // A click meant for a row that is no longer recording is ignored.
  if (u.state.ptt.binding_recording.row != row) return;
  set_push_to_talk_binding(u, row, token);
}

void apply_recorded_ptt_token(RootUpdate& u, const std::string& token) {
  // A token that arrives after the recording ended finds no row and is dropped.
  if (auto row = u.state.ptt.binding_recording.row) set_push_to_talk_binding(u, *row, token);
}

}  // namespace tovren::ui::ptt

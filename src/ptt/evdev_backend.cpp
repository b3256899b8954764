/*
 * Turns raw key events from several input devices into one stream of Press and Release actions,
 * and separately reports keys as tokens for recording a binding. Bindings are parsed into groups
 * of key codes; each selected device then gets a thread that updates a shared PressState under its
 * mutex and lets it decide whether to send. Recorder threads share no key state and translate each
 * event on its own. Both entry points require libevdev, return once their threads are spawned, and
 * rely on the stop flag or a failed read to end them.
 */
#include "ptt/evdev_backend.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace tovren::ptt {

namespace {

// One binding token and the key codes that satisfy it; any one of them is enough.
struct Codes {
  const char* token;
  std::vector<std::uint16_t> codes;
};

const std::vector<Codes>& modifier_codes() {
  static const std::vector<Codes> table = {
      {"CTRL", {KEY_LEFTCTRL, KEY_RIGHTCTRL}},
      {"ALT", {KEY_LEFTALT, KEY_RIGHTALT}},
      {"SHIFT", {KEY_LEFTSHIFT, KEY_RIGHTSHIFT}},
      {"CMD", {KEY_LEFTMETA, KEY_RIGHTMETA}},
  };
  return table;
}

// Generic names accept either side, side-specific names a single code. The table also holds names
// the kernel spells differently, such as ESCAPE for KEY_ESC and ARROWUP for KEY_UP, which a lookup
// by kernel name would miss.
const std::vector<Codes>& main_codes() {
  static const std::vector<Codes> table = {
      {"ALT", {KEY_LEFTALT, KEY_RIGHTALT}},   {"CMD", {KEY_LEFTMETA, KEY_RIGHTMETA}},
      {"CTRL", {KEY_LEFTCTRL, KEY_RIGHTCTRL}}, {"SHIFT", {KEY_LEFTSHIFT, KEY_RIGHTSHIFT}},
      {"MOUSE4", {BTN_SIDE, BTN_BACK}},       {"MOUSE5", {BTN_EXTRA, BTN_FORWARD}},
      {"LEFTALT", {KEY_LEFTALT}},             {"LEFTCTRL", {KEY_LEFTCTRL}},
      {"RIGHTALT", {KEY_RIGHTALT}},           {"RIGHTCTRL", {KEY_RIGHTCTRL}},
      {"LEFTSHIFT", {KEY_LEFTSHIFT}},         {"RIGHTSHIFT", {KEY_RIGHTSHIFT}},
      {"TAB", {KEY_TAB}},                     {"SPACE", {KEY_SPACE}},
      {"ENTER", {KEY_ENTER}},                 {"ESCAPE", {KEY_ESC}},
      {"CAPSLOCK", {KEY_CAPSLOCK}},           {"BACKSPACE", {KEY_BACKSPACE}},
      {"ARROWUP", {KEY_UP}},                  {"ARROWDOWN", {KEY_DOWN}},
      {"ARROWLEFT", {KEY_LEFT}},              {"ARROWRIGHT", {KEY_RIGHT}},
      {"MOUSELEFT", {BTN_LEFT}},              {"MOUSERIGHT", {BTN_RIGHT}},
      {"MOUSEMIDDLE", {BTN_MIDDLE}},
  };
  return table;
}

// The pointer leads into a static table, so it stays valid after the call. Null means the token
// has no exact match.
const std::vector<std::uint16_t>* find_codes(const std::vector<Codes>& table, const std::string& token) {
  for (const auto& row : table)
    if (token == row.token) return &row.codes;
  return nullptr;
}

// The codes each reader of one backend start holds down; a binding may span devices.
struct PressState {
  // Guards both fields below. The methods do not lock, so a caller must hold it; sending inside
  // the lock also keeps actions in the order of the state changes.
  std::mutex mutex;
  // Kept apart by reader so that a code held on two keyboards stays held until both let go, and so
  // that a lost device can be cleared alone.
  std::map<std::size_t, std::set<std::uint16_t>> pressed;  // by reader
  // The state last sent; settle() compares against it.
  bool active = false;

  bool held(std::uint16_t code) const {
    return std::any_of(pressed.begin(), pressed.end(), [&](const auto& entry) { return entry.second.contains(code); });
  }
  // Needs one main code and one code from each modifier group, from any mix of devices. With CTRL
  // and SPACE, right Ctrl on one keyboard and Space on another count as held. Without modifiers
  // the main code alone suffices, and extra keys do not matter.
  bool binding_held(const ParsedBinding& b) const {
    auto any = [&](const std::vector<std::uint16_t>& codes) {
      return std::any_of(codes.begin(), codes.end(), [&](std::uint16_t c) { return held(c); });
    };
    return any(b.main_codes) && std::all_of(b.modifier_groups.begin(), b.modifier_groups.end(), any);
  }
  // Sends Press or Release when the held state of all bindings together changes.
  void settle(const std::vector<ParsedBinding>& bindings, const PttEventSender& events) {
    // All bindings count as one switch: going from one held binding to another without a gap sends
    // nothing, and neither does key repeat.
    bool now = std::any_of(bindings.begin(), bindings.end(), [&](const ParsedBinding& b) { return binding_held(b); });
    if (now == active) return;
    active = now;
    send_push_to_talk_action(events, now ? PttAction::Press : PttAction::Release);
  }
};

void run_evdev_reader(std::shared_ptr<InputDevice> device, std::size_t reader, std::vector<ParsedBinding> bindings,
                      StopFlag stop, std::shared_ptr<PressState> state, PttEventSender events) {
  while (!stop->load()) {
    // Blocks until the device has events, so the stop flag is seen only between batches.
    auto batch = device->read_batch();
    if (!batch) break;
    for (const input_event& event : *batch) {
      if (event.type != EV_KEY) continue;
      std::lock_guard lock(state->mutex);
      // 1 is a press, 2 a repeat and 0 a release. Counting repeats means that a key already down
      // when the reader began is picked up at its first repeat.
      if (event.value == 1 || event.value == 2) state->pressed[reader].insert(event.code);
      else if (event.value == 0) state->pressed[reader].erase(event.code);
      else continue;
      state->settle(bindings, events);
    }
  }
  // A device that went away (unplugged with a key down) must not leave its keys held.
  std::lock_guard lock(state->mutex);
  state->pressed.erase(reader);
  // Only a lost device can cause a Release here; after a stop nothing more is sent, even if a
  // binding was held.
  if (!stop->load()) state->settle(bindings, events);
}

void run_binding_recorder(std::shared_ptr<InputDevice> device, StopFlag stop, RecorderSender tokens) {
  while (!stop->load()) {
    auto batch = device->read_batch();
    if (!batch) return;
    for (const input_event& event : *batch)
      if (auto token = recorder_token(event)) tokens.send(*token);
  }
}

}  // namespace

// Modifiers must be in the modifier table, while the main token may also be a kernel key name:
// "F13" is not in main_codes(), so it is looked up as KEY_F13. One unknown token rejects the whole
// binding.
Result<ParsedBinding> parse_evdev_binding(const std::string& binding) {
  const BindingTokens tokens = split_binding_tokens(binding);
  auto invalid = [&](std::string cause) {
    return std::unexpected(Error("invalid binding '" + binding + "'", {std::move(cause)}));
  };
  ParsedBinding parsed;
  for (const auto& m : tokens.modifiers) {
    const auto* codes = find_codes(modifier_codes(), m);
    if (!codes) return invalid("unsupported modifier '" + m + "'");
    parsed.modifier_groups.push_back(*codes);
  }
  if (const auto* codes = find_codes(main_codes(), tokens.main)) parsed.main_codes = *codes;
  else if (auto code = kernel_key_code(tokens.main)) parsed.main_codes = {static_cast<std::uint16_t>(*code)};
  else return invalid("'" + tokens.main + "' cannot be used as a push-to-talk trigger");
  return parsed;
}

Status start_evdev_push_to_talk(const std::vector<std::string>& bindings, const PttEventSender& events, const StopFlag& stop,
                                const InputDeviceSource& devices) {
  if (auto library = input_device_library(); !library) return library;
  std::vector<ParsedBinding> parsed;
  bool any_mouse = false;
  // Every binding is parsed before a device is opened, so an invalid one starts no thread.
  for (const auto& binding : bindings) {
    auto one = parse_evdev_binding(binding);
    if (!one) return std::unexpected(one.error());
    parsed.push_back(std::move(*one));
    any_mouse = any_mouse || is_mouse_binding(binding);
  }
  std::vector<std::shared_ptr<InputDevice>> selected;
  for (auto& device : devices()) {
    // Having both A and Z tells a full keyboard from devices with only a few keys, such as a power
    // button.
    bool keyboard = device->supports(KEY_A) && device->supports(KEY_Z);
    bool mouse = any_mouse && device->supports_any({BTN_LEFT, BTN_SIDE, BTN_EXTRA, BTN_FORWARD, BTN_BACK});
    if (keyboard || mouse) selected.push_back(std::move(device));
  }
  if (selected.empty()) return fail(kNoReadableInputDevices);
  auto state = std::make_shared<PressState>();
  for (std::size_t i = 0; i < selected.size(); ++i) {
    // The index identifies the reader in PressState. Each thread has its own copy of the bindings
    // and shares the device, state and stop flag.
    auto started = spawn_named_thread("ptt-evdev-" + selected[i]->path(), [device = selected[i], i, parsed, stop, state, events] {
      run_evdev_reader(device, i, parsed, stop, state, events);
    });
    // Readers spawned before the failure keep running until `stop` is set, which is left to the
    // caller.
    if (!started) return std::unexpected(started.error().context("failed to spawn evdev worker"));
  }
  return {};
}

// Mouse buttons yield a token on press, modifiers on release, and repeats none. Pressing and
// releasing left Ctrl thus gives one "LEFTCTRL", at the release.
std::optional<std::string> recorder_token(const input_event& event) {
  if (event.type != EV_KEY) return std::nullopt;
  if (event.value == 1) {
    if (event.code == BTN_SIDE || event.code == BTN_BACK) return "MOUSE4";
    if (event.code == BTN_EXTRA || event.code == BTN_FORWARD) return "MOUSE5";
    return std::nullopt;
  }
  if (event.value != 0) return std::nullopt;
  switch (event.code) {
    case KEY_LEFTCTRL: return "LEFTCTRL";
    case KEY_RIGHTCTRL: return "RIGHTCTRL";
    case KEY_LEFTALT: return "LEFTALT";
    case KEY_RIGHTALT: return "RIGHTALT";
    case KEY_LEFTSHIFT: return "LEFTSHIFT";
    case KEY_RIGHTSHIFT: return "RIGHTSHIFT";
    default: return std::nullopt;
  }
}

// Selects by the codes recorder_token() knows, so a device with only one of them is enough. As
// with the readers, an error part-way leaves earlier recorders running until `stop` is set.
Status record_mouse_button_binding(const RecorderSender& tokens, const StopFlag& stop, const InputDeviceSource& devices) {
  if (auto library = input_device_library(); !library) return library;
  std::vector<std::shared_ptr<InputDevice>> selected;
  for (auto& device : devices())
    if (device->supports_any({BTN_SIDE, BTN_EXTRA, BTN_FORWARD, BTN_BACK, KEY_LEFTCTRL, KEY_RIGHTCTRL, KEY_LEFTALT,
                              KEY_RIGHTALT, KEY_LEFTSHIFT, KEY_RIGHTSHIFT}))
      selected.push_back(std::move(device));
  if (selected.empty()) return fail("no readable keyboard or mouse devices under /dev/input");
  for (auto& device : selected) {
    auto started = spawn_named_thread("ptt-mouse-capture-" + device->path(),
                                      [device, stop, tokens] { run_binding_recorder(device, stop, tokens); });
    if (!started) return std::unexpected(started.error().context("failed to spawn raw mouse-button recorder"));
  }
  return {};
}

}  // namespace tovren::ptt

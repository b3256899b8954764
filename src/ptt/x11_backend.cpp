#include "ptt/x11_backend.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>
#undef Status  // Xlib's macro would hide the project's result type

#include <atomic>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <set>

namespace tovren::ptt {

namespace {

struct Alone {
  const char* token;
  std::vector<const char*> keysyms;
};
const std::vector<Alone>& modifier_keys_alone() {
  static const std::vector<Alone> table = {
      {"ALT", {"Alt_L", "Alt_R"}},         {"CMD", {"Super_L", "Super_R"}},   {"CTRL", {"Control_L", "Control_R"}},
      {"SHIFT", {"Shift_L", "Shift_R"}},   {"LEFTALT", {"Alt_L"}},           {"RIGHTALT", {"Alt_R"}},
      {"LEFTCTRL", {"Control_L"}},         {"RIGHTCTRL", {"Control_R"}},     {"LEFTSHIFT", {"Shift_L"}},
      {"RIGHTSHIFT", {"Shift_R"}},
  };
  return table;
}

std::optional<std::string> main_keysym(const std::string& token) {
  if (token.size() == 1 && token[0] >= 'A' && token[0] <= 'Z') return std::string(1, char(token[0] - 'A' + 'a'));
  if (token.size() == 1 && token[0] >= '0' && token[0] <= '9') return token;
  if (token.size() >= 2 && token.size() <= 3 && token[0] == 'F') {
    const std::string digits = token.substr(1);
    if (digits.find_first_not_of("0123456789") == std::string::npos && digits[0] != '0') {
      int n = std::stoi(digits);
      if (n >= 1 && n <= 12) return token;
    }
  }
  static const std::map<std::string, std::string> named = {
      {"TAB", "Tab"},       {"SPACE", "space"},       {"ENTER", "Return"},      {"ESCAPE", "Escape"},
      {"BACKSPACE", "BackSpace"}, {"ARROWUP", "Up"}, {"ARROWDOWN", "Down"}, {"ARROWLEFT", "Left"},
      {"ARROWRIGHT", "Right"},
  };
  if (auto found = named.find(token); found != named.end()) return found->second;
  return std::nullopt;
}

// Xlib reports grab failures through a process-wide handler; one grab runs at a time.
std::mutex x_error_mutex;
int x_error_code = 0;
int record_x_error(Display*, XErrorEvent* e) {
  x_error_code = e->error_code;
  return 0;
}

unsigned x_mask(unsigned modifiers) {
  unsigned mask = 0;
  if (modifiers & unsigned(HotkeyModifier::Alt)) mask |= Mod1Mask;
  if (modifiers & unsigned(HotkeyModifier::Control)) mask |= ControlMask;
  if (modifiers & unsigned(HotkeyModifier::Shift)) mask |= ShiftMask;
  if (modifiers & unsigned(HotkeyModifier::Super)) mask |= Mod4Mask;
  return mask;
}

// Num Lock and Caps Lock states must not stop a hotkey.
constexpr unsigned kToleratedLocks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

struct Grab {
  KeyCode code;
  unsigned mask;
};

class HotkeyManager {
 public:
  static Result<std::unique_ptr<HotkeyManager>> create() {
    XInitThreads();
    Display* display = XOpenDisplay(nullptr);
    if (!display) return fail("cannot open the X display");
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);  // no release events for key repeats
    std::unique_ptr<HotkeyManager> manager(new HotkeyManager(display));
    // Xlib's default answer to a lost connection is exit() from this worker thread, which runs the
    // process's exit handlers under the window's feet; losing the X server ends only this worker.
    // The process-wide handler only reports, so each connection's exit handler decides: the default
    // one (every other connection) still exits, this connection's ends the worker.
    static std::once_flag reporting_handler;
    std::call_once(reporting_handler, [] {
      XSetIOErrorHandler([](Display*) {
        std::fprintf(stderr, "tovren: an X server connection was lost\n");
        return 0;
      });
    });
    XSetIOErrorExitHandler(display, [](Display*, void* lost) { static_cast<std::atomic<bool>*>(lost)->store(true); },
                           &manager->connection_lost_);
    return manager;
  }
  ~HotkeyManager() {
    // A lost connection is already shut down by Xlib; only its memory is left, kept to the end.
    if (!connection_lost_) XCloseDisplay(display_);
  }
  bool connection_lost() const { return connection_lost_; }

  Result<std::size_t> register_hotkey(const Hotkey& hotkey) {
    KeySym sym = XStringToKeysym(hotkey.keysym.c_str());
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
    if (code == 0) return fail("no key code for " + hotkey.keysym);
    std::lock_guard lock(x_error_mutex);
    x_error_code = 0;
    auto previous = XSetErrorHandler(record_x_error);
    const unsigned mask = x_mask(hotkey.modifiers);
    for (unsigned locks : kToleratedLocks) XGrabKey(display_, int(code), mask | locks, root(), True, GrabModeAsync, GrabModeAsync);
    XSync(display_, False);
    XSetErrorHandler(previous);
    if (x_error_code != 0) {
      char text[128] = {};
      XGetErrorText(display_, x_error_code, text, sizeof text);
      return fail(std::string("grabbing ") + hotkey.keysym + ": " + text);
    }
    grabs_.push_back(Grab{code, mask});
    return grabs_.size() - 1;
  }

  // Whether the hotkey's key is still down. Once its grab has ended with another key's release,
  // the X server sends this key's own release to the focused window instead.
  bool key_down(std::size_t hotkey) {
    char keys[32] = {};
    XQueryKeymap(display_, keys);
    const KeyCode code = grabs_[hotkey].code;
    return (keys[code / 8] >> (code % 8)) & 1;
  }

  void unregister_all() {
    if (connection_lost_) return;
    for (const Grab& g : grabs_)
      for (unsigned locks : kToleratedLocks) XUngrabKey(display_, int(g.code), g.mask | locks, root());
    XSync(display_, False);
    grabs_.clear();
  }

  struct HotkeyEvent {
    std::vector<std::size_t> hotkeys;  // a press names one; a release every hotkey on that key
    bool pressed;
  };
  // The next event of a grabbed hotkey, waiting at most `limit_ms`.
  std::optional<HotkeyEvent> wait(int limit_ms) {
    if (connection_lost_) return std::nullopt;
    if (XPending(display_) == 0) {
      if (connection_lost_) return std::nullopt;
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      if (poll(&fd, 1, limit_ms) <= 0) return std::nullopt;
    }
    while (!connection_lost_ && XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type != KeyPress && event.type != KeyRelease) continue;
      const unsigned state = event.xkey.state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
      HotkeyEvent found{{}, event.type == KeyPress};
      for (std::size_t i = 0; i < grabs_.size(); ++i) {
        const Grab& g = grabs_[i];
        if (g.code != event.xkey.keycode) continue;
        // The modifiers may already be up when the key is let go.
        if (found.pressed && g.mask != state) continue;
        found.hotkeys.push_back(i);
        if (found.pressed) break;
      }
      if (!found.hotkeys.empty()) return found;
    }
    return std::nullopt;
  }

 private:
  explicit HotkeyManager(Display* display) : display_(display) {}
  Window root() const { return DefaultRootWindow(display_); }
  Display* display_;
  std::vector<Grab> grabs_;
  std::atomic<bool> connection_lost_{false};
};

void run_x11_hotkey_worker(std::vector<Hotkey> hotkeys, std::shared_ptr<std::promise<Status>> reply, StopFlag stop,
                           PttEventSender events) {
  auto manager = HotkeyManager::create();
  if (!manager) {
    reply->set_value(std::unexpected(manager.error().context("hotkey manager unavailable")));
    return;
  }
  for (const Hotkey& hotkey : hotkeys) {
    if (auto registered = (*manager)->register_hotkey(hotkey); !registered) {
      manager->reset();
      reply->set_value(std::unexpected(registered.error().context("could not register a global hotkey")));
      return;
    }
  }
  reply->set_value(Status{});
  // Held hotkeys are counted, so two bindings held together give one Press and one Release.
  std::set<std::size_t> held;
  while (!stop->load()) {
    if ((*manager)->connection_lost()) {
      std::fprintf(stderr, "tovren: push-to-talk stopped: the X server connection was lost\n");
      if (!held.empty()) send_push_to_talk_action(events, PttAction::Release);
      return;
    }
    // While something is held its keys are looked at more often, since not every release reaches us.
    auto event = (*manager)->wait(held.empty() ? 200 : 50);
    if (event && event->pressed) {
      if (held.empty()) send_push_to_talk_action(events, PttAction::Press);
      held.insert(event->hotkeys.front());
    } else if (event && !held.empty()) {
      for (std::size_t k : event->hotkeys) held.erase(k);
      if (held.empty()) send_push_to_talk_action(events, PttAction::Release);
    }
    if (!held.empty() && !(*manager)->connection_lost()) {
      std::erase_if(held, [&](std::size_t k) { return !(*manager)->key_down(k); });
      if (held.empty()) send_push_to_talk_action(events, PttAction::Release);
    }
  }
  (*manager)->unregister_all();
}

}  // namespace

Result<std::vector<Hotkey>> x11_hotkeys_for_bindings(const std::vector<std::string>& bindings) {
  std::vector<Hotkey> hotkeys;
  for (const auto& binding : bindings) {
    if (is_mouse_binding(binding)) continue;
    const BindingTokens tokens = split_binding_tokens(binding);
    auto invalid = [&](std::string cause) {
      return std::unexpected(Error("invalid binding '" + binding + "'", {std::move(cause)}));
    };
    if (tokens.modifiers.empty()) {
      const Alone* alone = nullptr;
      for (const auto& row : modifier_keys_alone())
        if (tokens.main == row.token) alone = &row;
      if (alone) {
        for (const char* sym : alone->keysyms) hotkeys.push_back(Hotkey{0, sym});
        continue;
      }
    }
    Hotkey hotkey;
    for (const auto& m : tokens.modifiers) {
      if (m == "CTRL") hotkey.modifiers |= unsigned(HotkeyModifier::Control);
      else if (m == "ALT") hotkey.modifiers |= unsigned(HotkeyModifier::Alt);
      else if (m == "SHIFT") hotkey.modifiers |= unsigned(HotkeyModifier::Shift);
      else if (m == "CMD") hotkey.modifiers |= unsigned(HotkeyModifier::Super);
      else return invalid("unsupported modifier '" + m + "'");
    }
    auto sym = main_keysym(tokens.main);
    if (!sym) return invalid("unsupported global hotkey key '" + tokens.main + "'");
    hotkey.keysym = *sym;
    hotkeys.push_back(std::move(hotkey));
  }
  return hotkeys;
}

Status start_x11_push_to_talk(const std::vector<std::string>& bindings, const PttEventSender& events, const StopFlag& stop) {
  auto hotkeys = x11_hotkeys_for_bindings(bindings);
  if (!hotkeys) return std::unexpected(hotkeys.error());
  if (hotkeys->empty()) return fail("no keyboard bindings configured (mouse buttons need the evdev backend)");
  auto reply = std::make_shared<std::promise<Status>>();
  std::future<Status> answer = reply->get_future();
  auto started = spawn_named_thread("ptt-native", [hotkeys = std::move(*hotkeys), reply, stop, events]() mutable {
    run_x11_hotkey_worker(std::move(hotkeys), std::move(reply), stop, events);
  });
  if (!started) return std::unexpected(started.error().context("failed to spawn hotkey worker"));
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return fail("hotkey worker exited during registration");
  }
}

}  // namespace tovren::ptt

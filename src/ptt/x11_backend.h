// Push-to-talk as global hotkeys grabbed from the X server ("ptt-native"). Mouse bindings are left
// out; a held count merges several bindings into one Press and one Release.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "ptt/ptt_bindings.h"

namespace tovren::ptt {

enum class HotkeyModifier : unsigned { Alt = 1, Control = 2, Shift = 4, Super = 8 };

struct Hotkey {
  unsigned modifiers = 0;  // HotkeyModifier bits
  std::string keysym;      // the X key name ("F8", "Control_L", "a")
  bool operator==(const Hotkey&) const = default;
};

// The hotkeys of all keyboard bindings in order; the first invalid binding is an error.
Result<std::vector<Hotkey>> x11_hotkeys_for_bindings(const std::vector<std::string>& bindings);

// Blocks until the worker has grabbed every hotkey or failed.
Status start_x11_push_to_talk(const std::vector<std::string>& bindings, const PttEventSender& events, const StopFlag& stop);

}  // namespace tovren::ptt

// Push-to-talk read straight from the input devices: one reader thread per keyboard (and, when a
// binding names a mouse button, per mouse), sharing one set of held codes; and the binding
// recorder, which reports side mouse buttons and released side-specific modifiers as tokens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "ptt/input_devices.h"
#include "ptt/ptt_bindings.h"

namespace tovren::ptt {

struct ParsedBinding {
  std::vector<std::vector<std::uint16_t>> modifier_groups;  // each satisfied by either code
  std::vector<std::uint16_t> main_codes;                    // held when any is held
};

Result<ParsedBinding> parse_evdev_binding(const std::string& binding);

inline constexpr const char* kNoReadableInputDevices =
    "no readable input devices under /dev/input. Add your user to the input group (`sudo usermod -aG input $USER`, "
    "then log out and back in)";

// Starts one "ptt-evdev-<path>" reader per selected device; they end on `stop`, each after its
// device's next batch, or when their device goes away.
Status start_evdev_push_to_talk(const std::vector<std::string>& bindings, const PttEventSender& events, const StopFlag& stop,
                                const InputDeviceSource& devices);

using RecorderSender = Sender<std::string>;
using RecorderReceiver = Receiver<std::string>;

// Starts one "ptt-mouse-capture-<path>" recorder per device with side buttons or modifiers.
Status record_mouse_button_binding(const RecorderSender& tokens, const StopFlag& stop, const InputDeviceSource& devices);

// The token a recorder sends for one key event, if any.
std::optional<std::string> recorder_token(const input_event& event);

}  // namespace tovren::ptt

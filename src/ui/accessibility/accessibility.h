// Keyboard rules of the accessible slider and the context-menu key.
#pragma once

#include <optional>
#include <string>

namespace tovren::ui::accessibility {

// The value one step up or down, kept within the limit by the IEEE 754 minNum/maxNum rules (a
// limit that is not a number does not cap).
float slider_step_up(float value, float step, float maximum);
float slider_step_down(float value, float step, float minimum);

struct KeyModifiers {
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool platform = false;
  bool function = false;

  bool any() const { return control || alt || shift || platform || function; }
};

// The new value for a key on a focused slider; none when the key is not the slider's (it then
// propagates). Key names as the window names them: "up", "right", "down", "left", "home", "end".
std::optional<float> slider_key_value(const std::string& key, const KeyModifiers& modifiers, float value, float minimum,
                                      float maximum, float step);

// Menu (with or without shift) or Shift+F10, without control, alt or the platform key.
bool is_context_menu_keystroke(const std::string& key, const KeyModifiers& modifiers);

}  // namespace tovren::ui::accessibility

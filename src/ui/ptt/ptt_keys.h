// Push-to-talk bindings as the main window matches its own key presses against them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovren::ui {

struct PttModifiers {
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool platform = false;
};

// A binding ("Ctrl + Space") split at every " + ".
std::vector<std::string> binding_parts(const std::string& binding);

// The last part names the key (ASCII case ignored); the binding names "ctrl", "alt", "shift" and
// "cmd" exactly when the matching modifier is held.
bool binding_matches_press(const std::string& binding, const std::string& key, const PttModifiers& modifiers);

// The canonical name of a modifier key in a binding text ("SUPER" and "META" are "CMD", "CONTROL"
// is "CTRL"), for a token already upper-cased by the caller; none for any other token, "CTRL" and
// "CMD" included.
std::optional<std::string_view> canonical_modifier_name(std::string_view token);

// Whether any part of any binding names the key (a release of it ends push-to-talk).
bool bindings_mention_key(const std::vector<std::string>& bindings, const std::string& key);

}  // namespace tovren::ui

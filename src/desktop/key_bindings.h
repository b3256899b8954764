// The program's fixed key bindings, their key contexts and the deepest-context-wins resolution.
#pragma once

#include <QKeyCombination>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovren {

inline constexpr const char* root_key_context = "Tovren";
inline constexpr const char* input_key_context = "Input";

// Enter with the component kit's two flags: the one its "secondary-enter" sets and the one its
// "shift-enter" sets.
struct InputEnter {
  bool secondary = false;
  bool shift = false;
  bool operator==(const InputEnter&) const = default;
};

struct KeyBinding {
  std::string keystroke;              // "secondary-shift-f"
  std::string action;                 // "tovren::SearchAllMessages" or "input::Enter"
  std::optional<std::string> context; // none: everywhere
  std::optional<InputEnter> enter;    // the data of input::Enter
  bool operator==(const KeyBinding&) const = default;
};

// The eleven bindings, in the order they are added (after the kit's own).
std::vector<KeyBinding> default_key_bindings();
// The component kit's text-input bindings that ours stand beside ("enter", "secondary-enter",
// "shift-enter", "tab", "shift-tab" in the "Input" context). Added before ours.
std::vector<KeyBinding> kit_key_bindings();

// "secondary-shift-f" -> Ctrl+Shift+F. Empty when the text does not parse.
std::optional<QKeyCombination> parse_keystroke(std::string_view text);
// The keystroke of a key event, normalised (Backtab -> shift-tab, keypad Enter -> enter).
std::optional<QKeyCombination> normalise_key(int key, Qt::KeyboardModifiers modifiers);

// The contexts around the focused element, outermost first ("Tovren", then "Input" inside it).
// Resolves a keystroke: among the bindings whose context is in the chain (or that have none), the
// one from the deepest context wins; among equal depth, the one added last.
std::optional<KeyBinding> resolve_key_binding(const std::vector<KeyBinding>& bindings, QKeyCombination keystroke,
                                              const std::vector<std::string>& context_chain);

}  // namespace tovren

/*
 * Holds two fixed tables of key bindings, turns keystroke text and key events into the same
 * QKeyCombination form, and picks the binding that answers a keystroke. Table texts pass through
 * parse_keystroke twice: when a table is built, and again on each lookup in resolve_key_binding.
 * Because equal depths go to the later entry, the order in which a caller joins the tables decides
 * which binding wins.
 */
#include "desktop/key_bindings.h"

#include <cstdio>
#include <cstdlib>
#include <map>

namespace tovren {

namespace {

KeyBinding binding(std::string keystroke, std::string action, std::optional<std::string> context = std::nullopt,
                   std::optional<InputEnter> enter = std::nullopt) {
  // A bad text ends the process when the table is built; otherwise resolve_key_binding would skip
  // that entry silently and the key would do nothing.
  if (!parse_keystroke(keystroke)) {
    std::fprintf(stderr, "tovren: key binding '%s' does not parse\n", keystroke.c_str());
    std::abort();
  }
  return KeyBinding{std::move(keystroke), std::move(action), std::move(context), enter};
}

}  // namespace

std::vector<KeyBinding> default_key_bindings() {
  return {
      binding("secondary-q", "tovren::Quit"),
      binding("secondary-k", "tovren::QuickSwitch"),
      binding("secondary-f", "tovren::SearchMessages"),
      binding("secondary-shift-f", "tovren::SearchAllMessages"),
      binding("secondary-,", "tovren::OpenSettings"),
      binding("f1", "tovren::OpenShortcuts"),
      binding("f6", "tovren::NextRegion"),
      binding("shift-f6", "tovren::PreviousRegion"),
      binding("tab", "tovren::NextControl", root_key_context),
      binding("shift-tab", "tovren::PreviousControl", root_key_context),
      binding("shift-enter", "input::Enter", input_key_context, InputEnter{true, true}),
  };
}

std::vector<KeyBinding> kit_key_bindings() {
  return {
      binding("enter", "input::Enter", input_key_context, InputEnter{false, false}),
      binding("secondary-enter", "input::Enter", input_key_context, InputEnter{true, false}),
      binding("shift-enter", "input::Enter", input_key_context, InputEnter{false, true}),
      binding("tab", "input::Tab", input_key_context),
      binding("shift-tab", "input::ShiftTab", input_key_context),
  };
}

std::optional<QKeyCombination> parse_keystroke(std::string_view text) {
  static const std::map<std::string_view, Qt::Key> named = {
      {"enter", Qt::Key_Return}, {"tab", Qt::Key_Tab},       {"escape", Qt::Key_Escape}, {"space", Qt::Key_Space},
      {",", Qt::Key_Comma},      {".", Qt::Key_Period},      {"backspace", Qt::Key_Backspace},
      {"f1", Qt::Key_F1},        {"f2", Qt::Key_F2},         {"f3", Qt::Key_F3},         {"f4", Qt::Key_F4},
      {"f5", Qt::Key_F5},        {"f6", Qt::Key_F6},         {"f7", Qt::Key_F7},         {"f8", Qt::Key_F8},
      {"f9", Qt::Key_F9},        {"f10", Qt::Key_F10},       {"f11", Qt::Key_F11},       {"f12", Qt::Key_F12},
  };
  Qt::KeyboardModifiers mods;
  std::string_view rest = text;
  // Modifiers come first, each followed by "-"; the key is what remains (which may itself be "-").
  for (;;) {
    // "secondary-shift-f" loses "secondary-", then "shift-", and leaves "f" with Control and Shift
    // set. An unknown prefix stays in the text, so "foo-f" matches no key below and gives nothing.
    auto dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 >= rest.size()) break;
    std::string_view mod = rest.substr(0, dash);
    if (mod == "secondary" || mod == "ctrl") mods |= Qt::ControlModifier;
    else if (mod == "shift") mods |= Qt::ShiftModifier;
    else if (mod == "alt") mods |= Qt::AltModifier;
    else break;
    rest.remove_prefix(dash + 1);
  }
  if (rest.empty()) return std::nullopt;
  if (auto it = named.find(rest); it != named.end()) return QKeyCombination(mods, it->second);
  // Letter codes are consecutive in Qt, so "c" gives Key_A + 2, which is Key_C. Upper-case letters
  // do not parse.
  if (rest.size() == 1 && rest[0] >= 'a' && rest[0] <= 'z') return QKeyCombination(mods, Qt::Key(Qt::Key_A + (rest[0] - 'a')));
  if (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9') return QKeyCombination(mods, Qt::Key(Qt::Key_0 + (rest[0] - '0')));
  return std::nullopt;
}

std::optional<QKeyCombination> normalise_key(int key, Qt::KeyboardModifiers modifiers) {
  // Other flags must go, such as the keypad one that comes with keypad Enter, since the comparison
  // with a parsed keystroke is exact.
  modifiers &= (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  switch (key) {
    // Qt reports Shift+Tab as Backtab, while the tables spell it "shift-tab".
    case Qt::Key_Backtab: return QKeyCombination(modifiers | Qt::ShiftModifier, Qt::Key_Tab);
    case Qt::Key_Enter: return QKeyCombination(modifiers, Qt::Key_Return);
    case Qt::Key_Control: case Qt::Key_Shift: case Qt::Key_Alt: case Qt::Key_Meta: case 0: case Qt::Key_unknown:
      return std::nullopt;
    default: break;
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return QKeyCombination(modifiers, Qt::Key(key));
  // Shifted punctuation arrives as its own key code ("<" for shift-comma on many layouts); the
  // bindings here only name unshifted punctuation, so the key code is kept as it is.
  return QKeyCombination(modifiers, Qt::Key(key));
}

std::optional<KeyBinding> resolve_key_binding(const std::vector<KeyBinding>& bindings, QKeyCombination keystroke,
                                              const std::vector<std::string>& chain) {
  std::optional<KeyBinding> best;
  int best_depth = -1;
  for (const auto& b : bindings) {
    auto parsed = parse_keystroke(b.keystroke);
    if (!parsed || *parsed != keystroke) continue;
    // Depth 0 means no context, and a context at chain index i counts as i + 1. With the chain
    // "Tovren", "Input", tab finds tovren::NextControl at depth 1 and input::Tab at depth 2, so
    // input::Tab wins in either order.
    int depth = 0;
    if (b.context) {
      depth = -1;
      for (std::size_t i = 0; i < chain.size(); ++i)
        if (chain[i] == *b.context) depth = static_cast<int>(i) + 1;  // the innermost occurrence
      if (depth < 0) continue;
    }
    // The "or equal" lets a later entry replace an earlier one: shift-enter stands in both tables
    // at the same depth, and the one added last supplies the InputEnter flags.
    if (depth >= best_depth) {
      best_depth = depth;
      best = b;
    }
  }
  return best;
}

}  // namespace tovren

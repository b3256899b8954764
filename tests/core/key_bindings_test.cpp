/*
 * Pins down the keyboard shortcut table and how a key press is turned into an action. Keystroke
 * text is parsed to a QKeyCombination, Qt key events are normalised to the same form, and the
 * resolver then picks a binding by key and by the chain of contexts around the focus. The table's
 * order matters, because later entries win ties.
 */
#include "desktop/key_bindings.h"

#include <gtest/gtest.h>

namespace tovren {
namespace {

TEST(KeyBindings, TheElevenBindingsInOrder) {
  auto b = default_key_bindings();
  // Stops here on a wrong count, since the loop and b[10] below index both tables by position.
  ASSERT_EQ(b.size(), 11u);
  const char* expected[][3] = {
      {"secondary-q", "tovren::Quit", ""},
      {"secondary-k", "tovren::QuickSwitch", ""},
      {"secondary-f", "tovren::SearchMessages", ""},
      {"secondary-shift-f", "tovren::SearchAllMessages", ""},
      {"secondary-,", "tovren::OpenSettings", ""},
      {"f1", "tovren::OpenShortcuts", ""},
      {"f6", "tovren::NextRegion", ""},
      {"shift-f6", "tovren::PreviousRegion", ""},
      {"tab", "tovren::NextControl", "Tovren"},
      {"shift-tab", "tovren::PreviousControl", "Tovren"},
      {"shift-enter", "input::Enter", "Input"},
  };
  for (std::size_t i = 0; i < b.size(); ++i) {
    EXPECT_EQ(b[i].keystroke, expected[i][0]);
    EXPECT_EQ(b[i].action, expected[i][1]);
    // A binding with no context reads as "" here, meaning it applies wherever the focus is.
    EXPECT_EQ(b[i].context.value_or(""), expected[i][2]);
  }
  EXPECT_EQ(b[10].enter, (InputEnter{true, true}));
}

TEST(KeyBindings, KeystrokesParseToQtKeys) {
  EXPECT_EQ(*parse_keystroke("secondary-shift-f"), QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F));
  EXPECT_EQ(*parse_keystroke("secondary-,"), QKeyCombination(Qt::ControlModifier, Qt::Key_Comma));
  EXPECT_EQ(*parse_keystroke("shift-f6"), QKeyCombination(Qt::ShiftModifier, Qt::Key_F6));
  EXPECT_FALSE(parse_keystroke("hyper-x"));
  EXPECT_FALSE(parse_keystroke(""));
  // Qt reports Shift+Tab as Key_Backtab, and the keypad's Enter as Key_Enter with a keypad
  // modifier. Both must end up equal to the parsed text, or those bindings would not match real
  // key events.
  EXPECT_EQ(*normalise_key(Qt::Key_Backtab, Qt::ShiftModifier), *parse_keystroke("shift-tab"));
  EXPECT_EQ(*normalise_key(Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier), *parse_keystroke("shift-enter"));
}

// Which binding applies for a keystroke and the contexts around the focused element.
TEST(KeyBindings, DeepestContextWinsThenLastAdded) {
  auto all = kit_key_bindings();
  auto own = default_key_bindings();
  // Own bindings go after the kit's, so at equal depth they take precedence.
  all.insert(all.end(), own.begin(), own.end());
  const std::vector<std::string> on_button = {"Tovren"};
  // Chains run from the outermost context to the innermost. Tab inside an input therefore gives
  // input::Tab, although tovren::NextControl was added later: depth is weighed before order.
  const std::vector<std::string> in_input = {"Tovren", "Input"};
  const std::vector<std::string> in_dialog_outside_root = {};
  struct Case {
    const char* keystroke;
    std::vector<std::string> chain;
    const char* action;  // "" when nothing applies
    std::optional<InputEnter> enter;
  } cases[] = {
      {"secondary-q", in_dialog_outside_root, "tovren::Quit", {}},
      {"secondary-q", in_input, "tovren::Quit", {}},
      {"f6", in_input, "tovren::NextRegion", {}},
      {"shift-f6", on_button, "tovren::PreviousRegion", {}},
      {"tab", on_button, "tovren::NextControl", {}},
      {"shift-tab", on_button, "tovren::PreviousControl", {}},
      {"tab", in_input, "input::Tab", {}},
      {"tab", in_dialog_outside_root, "", {}},
      {"shift-enter", in_input, "input::Enter", InputEnter{true, true}},
      {"enter", in_input, "input::Enter", InputEnter{false, false}},
      {"shift-enter", on_button, "", {}},
      {"secondary-j", in_input, "", {}},
  };
  for (const auto& c : cases) {
    auto match = resolve_key_binding(all, *parse_keystroke(c.keystroke), c.chain);
    EXPECT_EQ(match ? match->action : "", c.action) << c.keystroke;
    // Enter flags are compared only for cases that state them.
    if (match && c.enter) {
      EXPECT_EQ(match->enter, c.enter) << c.keystroke;
    }
  }
}

}  // namespace
}  // namespace tovren

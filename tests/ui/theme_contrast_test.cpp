// Every text of the theme reaches 4.5:1 against the surfaces it is drawn on, and every outline
// or icon that shows where a control is reaches 3:1 (WCAG 2 AA), in the normal palette and with
// high contrast on. The pairs are the ones the window draws: which colour of the theme stands on
// which.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/theme/theme.h"

namespace tovren::ui::theme_contrast_test {
namespace {

// WCAG 2 relative luminance of an sRGB colour.
double luminance(const QColor& colour) {
  // Undoes the sRGB gamma for one 0 to 255 channel, giving linear light from 0 to 1. For 0x76, 118
  // / 255 is 0.463, which comes out near 0.181.
  auto linear = [](int channel) {
    const double c = channel / 255.0;
    // The curve is a straight line near black: channels 0 to 10 take the division (10 / 255 is
    // 0.039), 11 and up take the power.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  // The weights add up to 1, so a grey's luminance is just its linear channel value and white
  // gives 1. Alpha is not read: a translucent colour is measured as if it were opaque.
  return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) + 0.0722 * linear(colour.blue());
}

// The order of the arguments does not matter, since the lighter colour always goes on top. The
// result runs from 1 for equal luminances to 21 for black and white, and the 0.05 keeps the
// division defined when the darker one is black.
double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ThemeContrast, LuminanceFollowsTheWcagFormula) {
  // White has luminance 1 and black 0, so this is 1.05 / 0.05.
  EXPECT_DOUBLE_EQ(contrast(Qt::black, Qt::white), 21.0);
  // A grey that only just passes for text: 1.05 / (0.181 + 0.05) is about 4.54. QColor ignores the
  // alpha byte of such a number, so six digits still give an opaque colour.
  EXPECT_NEAR(contrast(QColor(0x767676), Qt::white), 4.54, 0.01);
  // What the sign-in screen's "Create account" was drawn in on its card.
  EXPECT_NEAR(contrast(QColor(0x26282A), QColor(0x151619)), 1.22, 0.01);
}

using Colour = QColor (Theme::*)() const;
constexpr double text_ratio = 4.5, control_ratio = 3.0;

// Holds pointers to the theme's getters rather than colours, so each colour is read while the test
// runs, after the fixture has applied the palette. Stored QColor values would stay the same for
// both palettes.
struct Pair {
  const char* what;
  Colour foreground;
  Colour background;
  double least;
};

// The same two colours may stand here under different uses, and the stricter row then decides:
// accent on the panel background must reach 4.5 as a link button, though 3 would do for the focus
// ring.
const Pair pairs[] = {
    // Texts on the window's surfaces.
    {"text on the main column", &Theme::text, &Theme::main_background, text_ratio},
    {"text on the sidebar", &Theme::text, &Theme::sidebar_background, text_ratio},
    {"text on panels and the sign-in card", &Theme::text, &Theme::panel_background, text_ratio},
    {"text on cards", &Theme::text, &Theme::card_background, text_ratio},
    {"text on the rail", &Theme::text, &Theme::rail_background, text_ratio},
    {"text in inputs", &Theme::text, &Theme::input_background, text_ratio},
    {"text of a hovered row", &Theme::text, &Theme::hover_background, text_ratio},
    {"text of the selected row", &Theme::text, &Theme::selected_background, text_ratio},
    {"muted text on the main column", &Theme::muted_text, &Theme::main_background, text_ratio},
    {"muted text on the sidebar", &Theme::muted_text, &Theme::sidebar_background, text_ratio},
    {"muted text on panels and the sign-in card", &Theme::muted_text, &Theme::panel_background, text_ratio},
    {"muted text on cards", &Theme::muted_text, &Theme::card_background, text_ratio},
    {"muted text of a hovered row", &Theme::muted_text, &Theme::hover_background, text_ratio},
    {"muted text of the selected row", &Theme::muted_text, &Theme::selected_background, text_ratio},
    {"placeholder in an input", &Theme::placeholder_text, &Theme::input_background, text_ratio},
    {"error text on the sign-in card", &Theme::error_text, &Theme::panel_background, text_ratio},
    {"link button on the sign-in card", &Theme::accent, &Theme::panel_background, text_ratio},
    {"link button on the main column", &Theme::accent, &Theme::main_background, text_ratio},
    {"account initial in its circle", &Theme::accent, &Theme::account_avatar_background, text_ratio},
    {"link in a message", &Theme::link, &Theme::main_background, text_ratio},
    {"mention", &Theme::mention_text, &Theme::mention_background, text_ratio},
    {"tooltip", &Theme::strong_text, &Theme::tooltip_background, text_ratio},
    {"user id of a saved account", &Theme::strong_text, &Theme::panel_background, text_ratio},
    // Labels of the three button looks, at rest, under the pointer and pressed.
    {"leading button", &Theme::accent_text, &Theme::accent, text_ratio},
    {"leading button hovered", &Theme::accent_text, &Theme::accent_hover, text_ratio},
    {"leading button pressed", &Theme::accent_text, &Theme::accent_pressed, text_ratio},
    {"ordinary button", &Theme::text, &Theme::button_background, text_ratio},
    {"ordinary button hovered", &Theme::text, &Theme::button_hover, text_ratio},
    {"ordinary button pressed", &Theme::text, &Theme::button_pressed, text_ratio},
    {"danger button", &Theme::danger_button_text, &Theme::danger_button, text_ratio},
    {"danger button hovered", &Theme::danger_button_text, &Theme::danger_button_hover, text_ratio},
    {"danger button pressed", &Theme::danger_button_text, &Theme::danger_button_pressed, text_ratio},
    // What shows where a control is.
    {"input outline on the sign-in card", &Theme::control_border, &Theme::panel_background, control_ratio},
    {"input outline on the main column", &Theme::control_border, &Theme::main_background, control_ratio},
    {"input outline on cards", &Theme::control_border, &Theme::card_background, control_ratio},
    {"focus ring on the sign-in card", &Theme::accent, &Theme::panel_background, control_ratio},
    {"icon of an icon button on the sign-in card", &Theme::muted_text, &Theme::panel_background, control_ratio},
    {"leading button on the sign-in card", &Theme::accent, &Theme::panel_background, control_ratio},
    {"danger button on the sign-in card", &Theme::danger_button, &Theme::panel_background, control_ratio},
};

// The parameter is whether high contrast is on. The theme is one instance shared by the whole
// process, so the palette set here is seen by whatever runs next until it is set again.
class ThemeContrastTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { Theme::instance()->apply(100, Density::Comfortable, GetParam(), false); }
  // Runs even after a failed assertion, so a high contrast run does not leave its palette to later
  // tests.
  void TearDown() override { Theme::instance()->apply(100, Density::Comfortable, false, false); }
};

TEST_P(ThemeContrastTest, EveryPairReachesItsRatio) {
  const Theme& theme = *Theme::instance();
  // Stops the test if the palette did not switch; otherwise both runs could measure the same
  // colours and still pass.
  ASSERT_EQ(theme.high_contrast(), GetParam());
  for (const Pair& pair : pairs) {
    // The inner parentheses are needed because a call binds tighter than the member pointer
    // operator.
    const QColor fg = (theme.*pair.foreground)(), bg = (theme.*pair.background)();
    // An expectation rather than an assertion, so one run lists every pair that falls short, with
    // both colours in hex. A ratio equal to the least passes.
    EXPECT_GE(contrast(fg, bg), pair.least)
        << pair.what << ": " << fg.name().toStdString() << " on " << bg.name().toStdString();
  }
}

// Runs the test once with false and once with true; the lambda's names replace the numeric
// suffixes and must differ from each other.
INSTANTIATE_TEST_SUITE_P(BothPalettes, ThemeContrastTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "HighContrast" : "Normal"); });

}  // namespace
}  // namespace tovren::ui::theme_contrast_test

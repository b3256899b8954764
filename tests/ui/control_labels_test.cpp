// The words and looks of the small controls: control button labels, icon control buttons, the
// unread badge, the rail marker, the button text's line height, name initials and the canonical
// push-to-talk modifier names.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "ui/avatar/generated_avatar.h"
#include "ui/labels/control_labels.h"
#include "ui/ptt/ptt_keys.h"

namespace tovren::ui::control_labels_test {
namespace {

using namespace labels;

// Plain tables feed pure lookups, so no window or root state is needed. Ids select the words and
// colours of a button, and the icon button's label is checked against the label lookup itself,
// which keeps the two in step. The badge, rail marker and line height tests pin the thresholds at
// which a look changes. The last two tests cover text rules: the upper-casing of an initial and
// the exact match of key tokens.
TEST(ControlButtonLabel, TheVocabularyByIdAndToggledStateAndTheIdsWordsOtherwise) {
  struct Case {
    const char* id;
    bool toggled;
    const char* label;
  };
  const Case cases[] = {
      {"toggle-members", false, "Show members"},
      {"toggle-members", true, "Hide members"},
      {"user-mute", false, "Mute microphone"},
      {"user-mute", true, "Unmute microphone"},
      {"user-deafen", true, "Enable call audio"},
      {"share-screen", true, "Stop sharing"},
      {"call-popout", false, "Pop out call"},
      {"call-popout", true, "Pop out call"},
      {"popout-fullscreen", true, "Exit full screen"},
      {"browse-threads", true, "Hide threads"},
      {"profile-settings", false, "Open settings"},
      {"open-message-search", false, "Search message history \u00B7 Ctrl+F"},
      // Close buttons read like the panels they close.
      {"close-thread-browser", false, "Close threads"},
      {"close-notifications", true, "Close notifications"},
      {"viewer-close", false, "Close image preview"},
      // Outside the table: the id's words.
      {"call-join", false, "call join"},
      {"settings", true, "settings"},
      {"", false, ""},
      // The match is exact.
      {"Call-mute", false, "Call mute"},
      {"call-mute ", true, "call mute "},
  };
  // An id outside the table has its hyphens turned into spaces and keeps its case and trailing
  // blanks, so "call-mute " with a blank gives "call mute " and not the microphone wording.
  for (const Case& c : cases) EXPECT_EQ(control_button_label(c.id, c.toggled), c.label) << c.id << " " << c.toggled;
}

// The active flag picks the family's colours: red for "popout-leave", a lighter grey for
// "toggle-members", the accent for "close-thread". Inactive buttons share one grey whatever their
// family. The background flag can depend on the state too: "close-thread" has none until it is
// active.
TEST(IconControlButton, ColoursLabelAndTooltipSideFollowFromTheIdAndActiveFlag) {
  struct Case {
    const char* id;
    bool active, high_contrast;
    std::uint32_t background, hover, icon;
    bool has_background, above;
  };
  const Case cases[] = {
      {"popout-leave", true, false, 0xED4245, 0xC03537, 0x111214, true, true},
      {"toggle-members", false, false, 0x303137, 0x35373C, 0xDBDEE1, true, false},
      {"toggle-members", true, false, 0x4A4D55, 0x555862, 0xFFFFFF, true, false},
      {"popout-fullscreen", true, false, 0x57C7A1, 0x6BD8B2, 0x111214, true, true},
      {"close-thread", false, false, 0x303137, 0x35373C, 0xDBDEE1, false, false},
      {"close-thread", true, false, 0x57C7A1, 0x6BD8B2, 0x111214, true, false},
      {"profile-settings", false, false, 0x303137, 0x35373C, 0xDBDEE1, false, true},
      {"call-mute", false, false, 0x303137, 0x35373C, 0xDBDEE1, true, true},
      {"popout-close", false, false, 0x303137, 0x35373C, 0xDBDEE1, true, true},
      {"voice-disconnect", false, false, 0x303137, 0x35373C, 0xDBDEE1, true, true},
      // High contrast changes the icon only.
      {"toggle-members", false, true, 0x303137, 0x35373C, 0xFFFFFF, true, false},
      {"user-mute", true, true, 0xED4245, 0xC03537, 0x000000, true, false},
      {"toggle-members", true, true, 0x4A4D55, 0x555862, 0xFFFFFF, true, false},
  };
  for (const Case& c : cases) {
    IconButtonLook look = icon_control_button(c.id, c.active, c.high_contrast);
    // Six expectations share one row, so the trace names the id and flags of the row that failed.
    SCOPED_TRACE(std::string(c.id) + (c.active ? " active" : "") + (c.high_contrast ? " contrast" : ""));
    EXPECT_EQ(look.background, c.background);
    EXPECT_EQ(look.hover, c.hover);
    EXPECT_EQ(look.icon, c.icon);
    EXPECT_EQ(look.has_background, c.has_background);
    EXPECT_EQ(look.tooltip_above, c.above);
    // The active flag doubles as the label's toggled flag, so an active "toggle-members" reads
    // "Hide members".
    EXPECT_EQ(look.label, control_button_label(c.id, c.active));
  }
  EXPECT_EQ(icon_button_family("user-deafen"), ButtonFamily::Red);
  EXPECT_EQ(icon_button_family("channel-notifications"), ButtonFamily::Grey);
  // Family matching is case-sensitive, and an id that matches no family falls back to the accent.
  EXPECT_EQ(icon_button_family("User-deafen"), ButtonFamily::Accent);
}

// One digit fits a circle without padding; from 10 on the badge takes 4 on each side, and from 100
// the text stops at "99+". The largest 64-bit count shows that the value is not narrowed on the
// way: cut to 32 signed bits it would read as -1.
TEST(UnreadCountBadge, TextShapeAndBorderByCountAndContrast) {
  struct Case {
    std::uint64_t count;
    const char* text;
    bool circle;
    double padding;
  };
  const Case cases[] = {{0, "0", true, 0},      {1, "1", true, 0},       {9, "9", true, 0},
                        {10, "10", false, 4},   {99, "99", false, 4},    {100, "99+", false, 4},
                        {12345, "99+", false, 4}, {std::numeric_limits<std::uint64_t>::max(), "99+", false, 4}};
  for (const Case& c : cases) {
    UnreadBadge badge = unread_count_badge(c.count, false);
    EXPECT_EQ(badge.text, c.text) << c.count;
    EXPECT_EQ(badge.circle, c.circle) << c.count;
    EXPECT_EQ(badge.side_padding, c.padding) << c.count;
    // Height and minimum width are equal, which is what makes the unpadded single digit round.
    EXPECT_EQ(badge.height, 20);
    EXPECT_EQ(badge.min_width, 20);
  }
  UnreadBadge normal = unread_count_badge(42, false), contrast = unread_count_badge(42, true);
  EXPECT_EQ(normal.border, 0x0F1012u);
  EXPECT_EQ(contrast.border, 0x9A9A9Au);
  // With the border levelled, comparing the whole structs proves that contrast touched no other
  // field.
  contrast.border = normal.border;
  EXPECT_EQ(contrast, normal);  // nothing else changes
  EXPECT_EQ(normal.background, 0xCB2529u);
}

// Selected wins over hovered, and hovered over unread. The end height follows from the state: 32,
// 20 or 8. The start height is that of the look it most likely had before: a selected item under
// the pointer grows from 20, an unread one from 8, a plain one from 0.
TEST(RailItemIndicator, StateAndHeightsByTheItemsFlags) {
  struct Case {
    bool selected, unread, hovered;
    const char* state;  // empty: nothing drawn
    double from, to;
  };
  const Case cases[] = {
      {true, false, true, "selected", 20, 32}, {true, true, true, "selected", 20, 32},
      {true, true, false, "selected", 8, 32},  {true, false, false, "selected", 0, 32},
      {false, true, true, "hovered", 8, 20},   {false, false, true, "hovered", 0, 20},
      {false, true, false, "unread", 20, 8},   {false, false, false, "", 0, 0},
  };
  for (const Case& c : cases) {
    RailIndicator marker = rail_item_indicator("home", c.selected, c.unread, c.hovered);
    SCOPED_TRACE(::testing::Message() << c.selected << c.unread << c.hovered);
    // An empty state name in the table means that no marker is drawn, and then the animation id
    // must be empty as well.
    EXPECT_EQ(marker.drawn, std::string(c.state).size() > 0);
    EXPECT_EQ(marker.state, c.state);
    EXPECT_EQ(marker.from, c.from);
    EXPECT_EQ(marker.to, c.to);
    // The id joins item and state, as in "rail-marker-home-selected", so a change of state also
    // gives a new animation id.
    EXPECT_EQ(marker.animation_id, marker.drawn ? "rail-marker-home-" + std::string(c.state) : "");
  }
  // Two items in one state animate on their own.
  EXPECT_NE(rail_item_indicator("space-a", false, true, false).animation_id,
            rail_item_indicator("space-b", false, true, false).animation_id);
}

TEST(ControlLabel, LineHeightIsTheLargerOfOnePointFourSizesAndTheMeasuredHeight) {
  struct Case {
    double font_px, ascent, descent, line_height;
  };
  const Case cases[] = {
      {14, 10, 3, 20},          // 1.4 x 14 = 19.6, rounded up
      {0.875 * 16, 12, 4, 20},  // a size in rem, at a 16-pixel rem
      {14, 15, 5, 22},          // the font's own height wins
      {15, 10, 3, 21},          // 1.4 x 15 is 21, not a hair above
      {14, 13.2, 3.1, 20},      // 18.3 below 19.6
      {14, std::nan(""), 3, 20},
  };
  for (const Case& c : cases)
    EXPECT_EQ(control_label_line_height(c.font_px, c.ascent, c.descent), c.line_height)
        << c.font_px << " " << c.ascent << " " << c.descent;
}

// Full mapping can lengthen the text: "ß" gives two letters and "ΐ" three code points, so callers
// can't assume a single character. The first character is taken as a whole code point, not a byte,
// which keeps the four-byte emoji intact. "ǆ" becomes the upper-case form, not the title-case one.
// Leading blanks are not skipped, and an empty name gives "?".
TEST(NameInitial, TheFirstCharactersFullUpperCaseMapping) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "?"},          {"trout", "T"},     {"élan", "É"},           {"ﬁsh", "FI"},     {"ßeta", "SS"},
      {"#general", "#"},  {" space", " "},    {"ŉame", "\u02BCN"},     {"ǆungla", "\u01C4"},
      {"ΐ", "\u0399\u0308\u0301"},            {"😀 grin", "😀"},       {"42", "4"},
  };
  for (auto [text, initial] : cases) EXPECT_EQ(avatar::name_initial(text), initial) << text;
}

// The mapping can't be applied twice: "CONTROL" gives "CTRL" and "META" gives "CMD", yet neither
// result is accepted as input. Tokens must match in full, so the prefix "AL" and the longer
// "RIGHTCONTROLS" both give nullopt.
TEST(CanonicalModifierName, ExactUpperCaseTokensOnly) {
  const std::pair<const char*, std::optional<std::string_view>> cases[] = {
      {"ALT", "ALT"},
      {"SHIFT", "SHIFT"},
      {"META", "CMD"},
      {"SUPER", "CMD"},
      {"CONTROL", "CTRL"},
      {"LEFTALT", "LEFTALT"},
      {"RIGHTALT", "RIGHTALT"},
      {"LEFTCTRL", "LEFTCTRL"},
      {"RIGHTCTRL", "RIGHTCTRL"},
      {"LEFTCONTROL", "LEFTCTRL"},
      {"RIGHTCONTROL", "RIGHTCTRL"},
      {"LEFTSHIFT", "LEFTSHIFT"},
      {"RIGHTSHIFT", "RIGHTSHIFT"},
      {"alt", std::nullopt},
      {"CTRL", std::nullopt},
      {"CMD", std::nullopt},
      {"", std::nullopt},
      {"AL", std::nullopt},
      {"RIGHTCONTROLS", std::nullopt},
      {"SHIFT ", std::nullopt},
      {"SPACE", std::nullopt},
  };
  for (auto [token, name] : cases) EXPECT_EQ(canonical_modifier_name(token), name) << '"' << token << '"';
}

}  // namespace
}  // namespace tovren::ui::control_labels_test

// The words and looks of the window's small controls: the label of an icon button (its accessible
// name and its tooltip), the colours of the icon control buttons, the unread count badge, the rail
// marker and the line height of a button's text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tovren::ui::labels {

// The label of the control with that element id, by its toggled state: the vocabulary of the icon
// buttons; any other id reads as its words (hyphens become spaces).
std::string control_button_label(std::string_view element_id, bool toggled);

enum class ButtonFamily { Red, Grey, Accent };
ButtonFamily icon_button_family(std::string_view element_id);

// Everything an icon control button derives from its element id and active flag.
struct IconButtonLook {
  std::string label;  // accessible name and tooltip
  std::uint32_t background = 0;
  bool has_background = true;  // false: transparent until hovered
  std::uint32_t hover = 0;
  std::uint32_t icon = 0;
  bool tooltip_above = false;

  bool operator==(const IconButtonLook&) const = default;
};
IconButtonLook icon_control_button(std::string_view element_id, bool active, bool high_contrast);

// The red pill with a count of unread notifications.
struct UnreadBadge {
  std::string text;
  double height = 20;
  double min_width = 20;
  double side_padding = 0;  // 4 from 10 on, so the box grows into a pill
  bool circle = true;       // a fixed 20-pixel circle (counts up to 9)
  std::uint32_t background = 0xCB2529;
  std::uint32_t border = 0x0F1012;
  double border_width = 2;
  std::uint32_t text_colour = 0xFFFFFF;
  double text_rem = 0.75;

  bool operator==(const UnreadBadge&) const = default;
};
UnreadBadge unread_count_badge(std::uint64_t count, bool high_contrast);

// The white pill at the left edge of a rail item: absent (drawn false) when the item is neither
// selected, unread nor hovered; else its state name, the heights it animates between, and the
// animation id that restarts the animation whenever the item changes state.
struct RailIndicator {
  bool drawn = false;
  std::string state;
  double from = 0;
  double to = 0;
  std::string animation_id;

  bool operator==(const RailIndicator&) const = default;
};
RailIndicator rail_item_indicator(std::string_view item_id, bool selected, bool unread, bool hovered);

// Line height of a button's one-line text: the larger of 1.4 x the font size and the font's ascent
// plus descent plus 2 pixels, rounded up; when that sum is not a number, 1.4 x the size rounded up.
double control_label_line_height(double font_px, double ascent, double descent);

}  // namespace tovren::ui::labels

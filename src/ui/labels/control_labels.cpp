/*
 * Computes what the small controls show from the arguments alone; nothing is kept between calls.
 * icon_control_button joins the most: its label comes from control_button_label, its colours from
 * icon_button_family, and high contrast then adjusts the icon. Labels and families match whole ids
 * exactly, so a new button needs its id in label_rows for its own wording and in
 * icon_button_family for a colour other than accent. The badge, the rail marker and the line
 * height are independent of these.
 */
#include "ui/labels/control_labels.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tovren::ui::labels {

namespace {
struct LabelRow {
  std::string_view id;
  std::string_view label;
  std::string_view toggled;  // empty: the same label either way
};

// Close buttons read like the panel they close ("Close threads", "Close notifications").
constexpr std::array<LabelRow, 31> label_rows{{
    {"user-mute", "Mute microphone", "Unmute microphone"},
    {"call-mute", "Mute microphone", "Unmute microphone"},
    {"popout-mute", "Mute microphone", "Unmute microphone"},
    {"user-deafen", "Deafen call audio", "Enable call audio"},
    {"call-deafen", "Deafen call audio", "Enable call audio"},
    {"popout-deafen", "Deafen call audio", "Enable call audio"},
    {"call-camera", "Turn on camera", "Turn off camera"},
    {"turn-on-camera", "Turn on camera", "Turn off camera"},
    {"call-screenshare", "Share screen or window", "Stop sharing"},
    {"share-screen", "Share screen or window", "Stop sharing"},
    {"cancel-screen-share", "Cancel starting screen share", ""},
    {"call-popout", "Pop out call", ""},
    {"call-hangup", "Leave call", ""},
    {"popout-leave", "Leave call", ""},
    {"voice-disconnect", "Leave call", ""},
    {"popout-fullscreen", "Full screen", "Exit full screen"},
    {"popout-close", "Close viewer", ""},
    {"start-call", "Start call", ""},
    {"toggle-members", "Show members", "Hide members"},
    {"browse-threads", "Browse threads", "Hide threads"},
    {"close-thread-browser", "Close threads", ""},
    {"close-thread", "Close thread", ""},
    {"open-pinned-messages", "View pinned messages", ""},
    {"open-message-search", "Search message history \u00B7 Ctrl+F", ""},
    {"channel-notifications", "Channel notifications", ""},
    {"close-notifications", "Close notifications", ""},
    {"profile-settings", "Open settings", ""},
    {"viewer-zoom", "Zoom in", ""},
    {"viewer-download", "Download image", ""},
    {"viewer-close", "Close image preview", ""},
}};

bool one_of(std::string_view id, std::initializer_list<std::string_view> ids) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The palettes below are filled by position, so the order of these fields matters.
struct FamilyColours {
  std::uint32_t background_active, background_inactive, hover_active, hover_inactive, icon_active;
};
}  // namespace

std::string control_button_label(std::string_view element_id, bool toggled) {
  for (const LabelRow& row : label_rows) {
    if (row.id != element_id) continue;
    // A row without a toggled text keeps its one label: "call-hangup" reads "Leave call" in both
    // states.
    return std::string(toggled && !row.toggled.empty() ? row.toggled : row.label);
  }
  // An id outside the table still gets a readable name: "mute-all" becomes "mute all".
  std::string words(element_id);
  std::replace(words.begin(), words.end(), '-', ' ');
  return words;
}

ButtonFamily icon_button_family(std::string_view id) {
  if (one_of(id, {"user-mute", "call-mute", "user-deafen", "call-deafen", "popout-mute", "popout-deafen", "popout-leave"}))
    return ButtonFamily::Red;
  if (one_of(id, {"browse-threads", "toggle-members", "start-call", "open-message-search", "open-pinned-messages",
                  "channel-notifications"}))
    return ButtonFamily::Grey;
  // Accent is also the answer for an id nobody listed, so this never fails.
  return ButtonFamily::Accent;
}

IconButtonLook icon_control_button(std::string_view id, bool active, bool high_contrast) {
  // The three families share their inactive background and hover, so the family shows only while
  // the button is active.
  static constexpr FamilyColours red{0xED4245, 0x303137, 0xC03537, 0x35373C, 0x111214};
  static constexpr FamilyColours grey{0x4A4D55, 0x303137, 0x555862, 0x35373C, 0xFFFFFF};
  static constexpr FamilyColours accent{0x57C7A1, 0x303137, 0x6BD8B2, 0x35373C, 0x111214};
  ButtonFamily family = icon_button_family(id);
  const FamilyColours& c = family == ButtonFamily::Red ? red : family == ButtonFamily::Grey ? grey : accent;
  IconButtonLook look;
  look.label = control_button_label(id, active);
  look.background = active ? c.background_active : c.background_inactive;
  look.hover = active ? c.hover_active : c.hover_inactive;
  // An active button always has its background. These three lose it only while inactive, and
  // look.background still carries the inactive colour then.
  look.has_background = active || !one_of(id, {"close-thread", "close-thread-browser", "profile-settings"});
  look.icon = active ? c.icon_active : 0xDBDEE1;
  if (high_contrast) {
    // Works on the icon colour already chosen: the dark icon of an active red or accent button
    // becomes black, the inactive light grey becomes white, and the active grey family's icon is
    // white already. Changing an icon colour above means changing these comparisons too.
    if (look.icon == 0x111214) look.icon = 0x000000;
    else if (look.icon == 0xDBDEE1) look.icon = 0xFFFFFF;
  }
  // The prefixes need the hyphen at the start of the id, so "call-mute" matches and "start-call"
  // does not.
  look.tooltip_above = one_of(id, {"profile-settings", "voice-disconnect", "cancel-screen-share"}) ||
                       id.starts_with("call-") || id.starts_with("popout-");
  return look;
}

UnreadBadge unread_count_badge(std::uint64_t count, bool high_contrast) {
  UnreadBadge badge;
  // 9 gives "9" in a circle, 10 gives "10" with side padding 4, and 100 or more gives "99+".
  badge.text = count < 100 ? std::to_string(count) : "99+";
  badge.circle = count <= 9;
  badge.side_padding = badge.circle ? 0 : 4;
  badge.border = high_contrast ? 0x9A9A9A : 0x0F1012;
  return badge;
}

RailIndicator rail_item_indicator(std::string_view item_id, bool selected, bool unread, bool hovered) {
  RailIndicator marker;
  if (selected) {
    marker.state = "selected";
    // Starts from the height the marker had before the selection: 20 if hovered, 8 if unread, else
    // 0. Hover is tested first because it overrides the unread height.
    marker.from = hovered ? 20 : (unread ? 8 : 0);
    marker.to = 32;
  } else if (hovered) {
    marker.state = "hovered";
    marker.from = unread ? 8 : 0;
    marker.to = 20;
  } else if (unread) {
    marker.state = "unread";
    // Shrinks from the hover height to the resting 8.
    marker.from = 20;
    marker.to = 8;
  } else {
    return marker;
  }
  marker.drawn = true;
  // Holds the item and the state but not the heights: a selected item that becomes hovered gets a
  // new from value under the same id.
  marker.animation_id = "rail-marker-" + std::string(item_id) + "-" + marker.state;
  return marker;
}

double control_label_line_height(double font_px, double ascent, double descent) {
  // With a 15-pixel font, ascent 14 and descent 4, least is 21 and measured is 20, so the result
  // is 21.
  double least = 1.4 * font_px;
  double measured = ascent + descent + 2;
  // Rounded up to a whole pixel, with a tolerance for 1.4 x 15 = 21.000000000000004.
  auto whole = [](double v) { return std::ceil(v - 1e-9); };
  if (std::isnan(measured)) return whole(least);
  return whole(std::max(least, measured));
}

}  // namespace tovren::ui::labels

// The close buttons of the side panels and closable dialogs (element id and label, also the
// tooltip), and the member panel's header title.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tovren::ui::panels {

struct CloseButton {
  std::string_view id;
  std::string_view label;
};

inline constexpr std::array<CloseButton, 12> close_buttons{{
    {"close-thread-browser", "Close threads"},
    {"close-pins", "Close pinned messages"},
    {"close-notifications", "Close notifications"},
    {"close-message-search", "Close search"},
    {"close-thread", "Close thread"},
    {"close-members", "Close members"},
    {"close-settings", "Close settings"},
    {"close-add-space", "Close add a space"},
    {"close-space-dialog", "Close community dialog"},
    {"close-room-settings", "Close conversation settings"},
    {"close-quick-switch", "Close jump to"},
    {"close-room-details", "Close conversation details"},
}};

// The label of a close button; every id the window uses is in the table.
std::string_view close_button_label(std::string_view id);

// "1 member", "0 members", "12 members": the members that pass the panel's filter.
std::string member_count_title(std::size_t count);

}  // namespace tovren::ui::panels

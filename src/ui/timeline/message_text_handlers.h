// What the user does with a message's text: "Show more" of a long body, and a click on a link in it.
// The window's own Matrix links are the link family's to open: the click asks the root for it.
#pragma once

#include <cstddef>
#include <string>

namespace tovren::ui {
class RootUpdate;
}

namespace tovren::ui::timeline {

// Shows the row's whole body (asked again, collapses it).
void toggle_message_expanded(RootUpdate& u, const std::string& row_key);
// Of an expanded body shown a part at a time, shows the part `part` (from 0; past the last: the last).
void show_message_part(RootUpdate& u, const std::string& row_key, std::size_t part);

// A link of a message clicked at window position (x, y): a Matrix link opens in the window; of the
// others only http, https and mailto links go to the desktop's opener, any other scheme (file:,
// smb:, custom handlers) opens nothing.
void open_message_link(RootUpdate& u, const std::string& link, double x = 0, double y = 0);

// A middle click: straight to the desktop's opener, without the window's own Matrix links; still
// only web and mail links.
void open_link_on_desktop(RootUpdate& u, const std::string& link);

// The first entry of a link's context menu: "Open profile", "Go to message", "Open room" or "Open link".
std::string link_menu_open_label(const std::string& link);

}  // namespace tovren::ui::timeline

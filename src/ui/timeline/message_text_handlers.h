// What the user does with a message's text: "Show more" of a long body, and a click on a link in it.
#pragma once

#include <string>

namespace tovren::ui {
class RootUpdate;
}

namespace tovren::ui::timeline {

// Shows the row's whole body (asked again, collapses it).
void toggle_message_expanded(RootUpdate& u, const std::string& row_key);

// A link of a message clicked at window position (x, y): a Matrix link opens in the window; of the
// others only http, https and mailto links go to the desktop's opener, any other scheme (file:,
// smb:, custom handlers) opens nothing.
void open_message_link(RootUpdate& u, const std::string& link, double x = 0, double y = 0);

}  // namespace tovren::ui::timeline

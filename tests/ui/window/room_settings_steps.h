// Steps of the room settings window tests: reading a room's state as a member reads it on the
// server, and opening, scrolling and choosing on the settings overlay as a user does.
#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <string>

#include "signed_in_window.h"

namespace tovren::testing {

// The room's state event as a member reads it on the server (null when it cannot be read).
nlohmann::json server_state(TestHomeserver& hs, const TestUser& as, const std::string& room, const std::string& type);
// The user's membership in the room as `as` reads it ("" when it cannot be read).
std::string membership_on_server(TestHomeserver& hs, const TestUser& as, const std::string& room, const std::string& user);

// Scrolls the settings' page until the control is inside it, as a user drags the page's scroll bar
// to a control below (or above) the fold.
void scroll_to(WindowSession& session, const QString& name);
// Scrolls to a control of the settings' page and clicks it.
void press(WindowSession& session, const QString& name);
// Opens the room's sidebar menu with the keyboard (F6 to the sidebar, Tab to the row, the Menu
// key) and chooses "Room Settings".
void open_settings(WindowSession& session, const std::string& room);
// Opens a dropdown and chooses its entry at `index` (-1: the last one).
void choose(WindowSession& session, const QString& picker, int index);

}  // namespace tovren::testing

// Steps the search panel's window tests share: a result row's name and opening or closing the
// "Search history" card.
#pragma once

#include <QString>

#include <string>

#include "window_session.h"

namespace tovren::testing {

// The object name of the result row for one message.
QString hit_id(const std::string& room_id, const std::string& event_id);


// "Details" in the status bar opens the "Search history" card; a second click closes it and the
// typing goes back to the query.
void show_details(WindowSession& session);
void hide_details(WindowSession& session);

}  // namespace tovren::testing

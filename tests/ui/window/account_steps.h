// Steps of the sign-in screen and the connection banner that the window tests share, taken as a
// user takes them: clicks and typing by objectName, waits for what the screen shows.
#pragma once

#include <QString>

#include <string>

#include "window_session.h"

namespace tovren::testing {

// Replaces the text of an input: click (unless the screen gave it the focus), select all, type.
void enter(WindowSession& session, const QString& input, const QString& text);
// From the sign-in form: the server step with the test homeserver's address, back to the form.
void choose_server(WindowSession& session);
// From the sign-in form: the user name and password, submitted; waits for the workspace of that user.
void sign_in(WindowSession& session, const QString& username, const QString& password);
// Waits for the workspace and checks whose it is.
void wait_for_workspace(WindowSession& session, const std::string& user_id);
// Clicks the button of the saved account of that user on the saved-accounts list.
void reconnect_saved_account(WindowSession& session, const std::string& user_id);
// The user's full id on the session's homeserver.
std::string user_id(WindowSession& session, const std::string& localpart);

}  // namespace tovren::testing

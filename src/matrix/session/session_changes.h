// The client's session changes on their way to the window. The library reports each change (a
// login, a token refresh, a failed refresh, a rejection) on the session runtime's I/O thread; every
// one is logged there with its cause (never a token), and each refresh is handed on as a note the
// window takes on the UI thread, where the credential store is, to save the session the client
// holds by then (a sign-in saves its new session itself).
#pragma once

#include <memory>
#include <string>

#include "matrix/session/channel.h"

namespace tovren::matrix {

class MatrixClient;

// One change of the client's tokens and why it happened.
struct TokenChange {
  std::string cause;
};
using TokenChanges = std::shared_ptr<Receiver<TokenChange>>;

// Attaches the client's session-change callback (before it logs in or resumes, so nothing is
// missed). The notes end once the client is gone.
TokenChanges watch_session_changes(MatrixClient& client);

}  // namespace tovren::matrix

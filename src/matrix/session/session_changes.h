// The client's session changes on their way to the window. The library reports each change (a
// login, a token refresh, a failed refresh, a rejection) on the session runtime's I/O thread; every
// one is logged there with its cause (never a token), and each refresh is handed on as a note the
// window takes on the UI thread, where the credential store is, to save the session the client
// holds by then (a sign-in saves its new session itself). While the window listens, a refresh waits
// until the window is done with its note before anything uses the new tokens: a program that ends
// meanwhile still has the old tokens saved, which the homeserver keeps until the new ones are used.
#pragma once

#include <QPromise>

#include <memory>
#include <mutex>
#include <string>

#include "matrix/session/channel.h"

namespace tovren::matrix {

class MatrixClient;

// Holds a refresh until the last copy of it goes (the window saved the tokens, or left them).
class RefreshWait {
 public:
  RefreshWait() { promise_.start(); }
  ~RefreshWait() { promise_.finish(); }
  RefreshWait(const RefreshWait&) = delete;
  RefreshWait& operator=(const RefreshWait&) = delete;
  QFuture<void> future() { return promise_.future(); }

 private:
  QPromise<void> promise_;
};

// One change of the client's tokens and why it happened.
struct TokenChange {
  std::string cause;
  std::shared_ptr<RefreshWait> wait;  // none when no one listened
};

// The notes of one client, and whether the window listens for them now.
struct TokenChangeNotes {
  Receiver<TokenChange> receiver;
  std::mutex mutex;
  bool listened = false;  // under the mutex, with each note handed in
};
using TokenChanges = std::shared_ptr<TokenChangeNotes>;

// Attaches the client's session-change callback and its token saver (before it logs in or
// resumes, so nothing is missed). The notes end once the client is gone.
TokenChanges watch_session_changes(MatrixClient& client);

// While a listener is held, each refresh hands its note in and waits for it to go; otherwise (a
// sign-in or a restore under way, which saves the session itself once it ends) it goes on at once.
// Dropping the listener drops the notes still queued, and their refreshes go on.
std::shared_ptr<void> listen_for_token_changes(const TokenChanges& changes);

}  // namespace tovren::matrix

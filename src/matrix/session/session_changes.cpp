/*
 * Connects the client's session callbacks to a channel of token notes. One callback only logs; the
 * other queues a note for each refresh and returns a future that the refresh waits on. That future
 * is finished already when no one listens, and otherwise finishes when the last copy of the note's
 * `RefreshWait` is destroyed. The mutex in the notes keeps the `listened` flag and the queue in
 * step.
 */
#include "matrix/session/session_changes.h"

#include "base/logging.h"
#include "matrix/session/matrix_client.h"

namespace tovren::matrix {

namespace {

std::string_view rejected_state_text(mx::SessionState state) {
  return state == mx::SessionState::soft_logged_out ? "sign in again on this device" : "signed out";
}

// A future that is complete from the start, for refreshes that have nothing to wait for.
QFuture<void> finished_future() {
  QPromise<void> done;
  done.start();
  done.finish();
  return done.future();
}

}  // namespace

TokenChanges watch_session_changes(MatrixClient& client) {
  auto [sender, receiver] = make_channel<TokenChange>();
  auto notes = std::make_shared<TokenChangeNotes>();
  notes->receiver = std::move(receiver);
  MatrixClient* c = &client;  // the callback lives inside the client, so it outlives it
  client.on_session_changed([c](const mx::SessionChange& change) {
    auto log = log_target("tovren::matrix");
    const std::string& user = change.session.user_id;
    const std::string& device = change.session.device_id;
    using K = mx::SessionChange::Kind;
    switch (change.kind) {
      case K::signed_in:
        // The sign-in saves the session it made itself, once it is checked.
        log->debug("session of {} on device {} signed in: {}", user, device, change.cause);
        break;
      case K::refreshed:
        log->debug("access token of {} on device {} refreshed: {}", user, device, change.cause);
        break;
      case K::refresh_failed:
        log->debug("access token of {} on device {} not refreshed: {}", user, device, change.cause);
        break;
      case K::rejected:
        log->info("session of {} on device {} rejected ({}): {}", user, device, rejected_state_text(c->session_state()),
                  change.cause);
        break;
    }
  });
  // The notes hold no sender: the channel closes once the client, which holds the saver, is gone.
  std::weak_ptr<TokenChangeNotes> weak = notes;
  client.on_tokens_refreshed([sender = std::move(sender), weak](const mx::SessionChange& change) -> QFuture<void> {
    auto held = weak.lock();
    if (!held) return finished_future();
    // Held over both the check and the send, so a listener dropped at the same time either drains
    // this note or has already cleared `listened`; no refresh waits on a note left behind.
    std::lock_guard lock(held->mutex);
    if (!held->listened) {
      sender.send(TokenChange{change.cause, nullptr});
      return finished_future();
    }
    auto wait = std::make_shared<RefreshWait>();
    // The future is taken before `wait` moves into the note. From then on the note is the sole
    // owner, so dropping it unread also ends the wait.
    QFuture<void> saved = wait->future();
    if (!sender.send(TokenChange{change.cause, std::move(wait)})) return finished_future();
    return saved;
  });
  return notes;
}

std::shared_ptr<void> listen_for_token_changes(const TokenChanges& changes) {
  if (!changes) return nullptr;
  {
    std::lock_guard lock(changes->mutex);
    changes->listened = true;
  }
  std::weak_ptr<TokenChangeNotes> weak = changes;
  // The pointer is null, but a `shared_ptr` built with a deleter runs it all the same when the
  // last copy goes. Testing the result for null therefore does not tell whether anyone listens.
  return std::shared_ptr<void>(nullptr, [weak](void*) {
    auto held = weak.lock();
    if (!held) return;
    std::lock_guard lock(held->mutex);
    held->listened = false;
    // No one saves the notes still queued: their refreshes go on.
    while (held->receiver.try_receive()) {
    }
  });
}

}  // namespace tovren::matrix

#include "matrix/session/session_changes.h"

#include "logging.h"
#include "matrix/session/matrix_client.h"

namespace tovren::matrix {

namespace {

std::string_view rejected_state_text(mx::SessionState state) {
  return state == mx::SessionState::soft_logged_out ? "sign in again on this device" : "signed out";
}

}  // namespace

TokenChanges watch_session_changes(MatrixClient& client) {
  auto [sender, receiver] = make_channel<TokenChange>();
  auto notes = std::make_shared<Receiver<TokenChange>>(std::move(receiver));
  MatrixClient* c = &client;  // the callback lives inside the client, so it outlives it
  client.on_session_changed([sender = std::move(sender), c](const mx::SessionChange& change) {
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
        sender.send(TokenChange{change.cause});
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
  return notes;
}

}  // namespace tovren::matrix

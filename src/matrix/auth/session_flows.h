// The flows that produce a session: password sign-in, registration with interactive
// authentication and saved-session restore, plus the server probe the sign-in screen runs first.
// Each is a UI-thread entry that builds a fresh session runtime and awaits its body there.
// Failures keep AccountInUse apart by type (LockError); show them with lock_error_text().
#pragma once

#include <QUrl>
#include <qcoro/qcorotask.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "accounts/account_list.h"
#include "accounts/saved_sessions.h"
#include "matrix/auth/registration.h"
#include "matrix/auth/validation.h"
#include "matrix/session/session_handle.h"
#include "matrix/session/store.h"

namespace tovren::matrix {

using SessionResult = FlowResult<Held<SessionHandle>>;

// What a session body hands back to its entry.
struct SignedInClient {
  ClientPtr client;
  SessionInboxes inboxes;
};

// The saved account a sign-in opens again: the identity its stores were made under and the user id
// they belong to.
struct SavedStores {
  std::string store_identity;
  std::string user_id;
};

// Password sign-in. The homeserver text is a URL; the user name a plain name or a full Matrix ID,
// sent as typed. Nothing is trimmed. With `saved` the sign-in opens that account's stores, whatever
// spelling of the name was typed, and fails (its new device signed out again) when the homeserver
// signs in another user; without it the typed name is the store identity. With `device_id` the login
// signs that device in again (a session the homeserver stopped accepting but kept): its stores and
// crypto store stay; should the homeserver have deleted it meanwhile, a new device signs in.
QCoro::Task<SessionResult> sign_in(std::string homeserver, std::string user_name, std::string password,
                                   std::optional<std::string> device_id = std::nullopt,
                                   std::optional<SavedStores> saved = std::nullopt);
QCoro::Task<FlowResult<SignedInClient>> log_in(RuntimePtr runtime, std::filesystem::path data_dir, std::string homeserver,
                                               std::string user_name, std::string password,
                                               std::optional<mx::store::StoreKey> store_key,
                                               std::optional<std::string> device_id = std::nullopt,
                                               std::optional<SavedStores> saved = std::nullopt);

// Takes the account lock for the client's user and ties it to the client.
FlowResult<void> signed_in_account_check(MatrixClient& client, const std::filesystem::path& data_dir);
// The event cache is filled by every sync the client applies; this checks that it is there.
Status start_event_cache(MatrixClient& client);

QCoro::Task<SessionResult> sign_up(std::string homeserver, std::string user_name, std::string password,
                                   std::optional<std::string> registration_token,
                                   std::optional<nlohmann::json> accepted_terms);
QCoro::Task<FlowResult<SignedInClient>> register_account(RuntimePtr runtime, std::filesystem::path data_dir,
                                                         std::string homeserver, std::string user_name,
                                                         std::string password, std::optional<std::string> token,
                                                         std::optional<nlohmann::json> accepted_terms,
                                                         std::optional<mx::store::StoreKey> store_key);

struct ServerAuthInfo {
  std::string homeserver;
  std::optional<std::string> server_name;
  std::optional<RegistrationRequirements> registration;
};
// The server probe: the typed text validated, then a throw-away runtime and client.
QCoro::Task<Result<ServerAuthInfo>> discover_server(std::string typed, bool want_registration);
QCoro::Task<Result<ServerAuthInfo>> discover_server_task(HomeserverInput input, bool want_registration);
QCoro::Task<Result<ServerAuthInfo>> probe_server_auth(HomeserverInput input, bool want_registration);

// The saved-session restore. `show_opening` runs once a matching saved session was found;
// `still_current` is asked before a restored session is saved and handed over (a restore that is no
// longer pending is dropped: its session is released and the outcome is nothing).
struct RestoreOutcome {
  AccountList accounts;
  std::optional<Held<SessionHandle>> session;  // none: no saved credential, ask for the password
};
QCoro::Task<FlowResult<std::optional<RestoreOutcome>>> restore_saved_account(std::string account_id,
                                                                             std::function<void()> show_opening,
                                                                             std::function<bool()> still_current);
QCoro::Task<FlowResult<SignedInClient>> restore_session(RuntimePtr runtime, std::filesystem::path data_dir,
                                                        SavedSession saved, std::optional<mx::store::StoreKey> store_key);

// The window left the session (signed out, switched or forgot it): its store and account locks go
// now, so the account can be opened again at once, although the server log-out may still be running
// on the session.
void release_session_locks(SessionHandle& session);

// Revokes the session on its homeserver (the sync is stopped first). The session's client and runtime
// stay alive while this runs; a body that does not complete gives "Matrix logout task failed".
QCoro::Task<Status> log_out(SessionPtr session);

}  // namespace tovren::matrix

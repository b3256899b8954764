// The account side of the session port: the server check, sign-in, registration, saved-session
// restore, the secure save of a new session, forgetting a saved account, and the account step and
// the server sign-out of a transition. Requests made before a session exists carry an empty session.
#pragma once

#include <qcoro/qcorotask.h>

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounts/account_list.h"
#include "base/error.h"
#include "search/search_store.h"
#include "ui/session_port/async_lock.h"
#include "ui/session_port/session_port.h"
#include "ui/session_port/server_auth.h"

namespace tovren::ui::port {

// The one lock of the credential store: saving, restoring and forgetting a session, the account
// step of a transition and the search key's tasks (opening the index, rebuilding it) take it in
// turn, so no two of them read or rewrite the stored secrets at once.
AsyncLock& credential_store_lock();

// A failed account request as the screen reports it.
struct AuthFailure {
  std::string text;       // the error's full text with its causes
  std::string top_text;   // the error's own top-level text
  std::string errcode;    // the Matrix error code ("M_FORBIDDEN"), empty when the server sent none
  bool http_failure = false;  // the request reached no usable answer of the server
  bool account_in_use = false;
};

// A fresh session (a plain struct: g++ 12 cannot check an expected of a shared pointer inside a task).
struct SignedIn {
  SessionHandle session;
};
using AuthResult = std::expected<SignedIn, AuthFailure>;

// Checks the server for the query (generation: the form's when the check started).
QCoro::Task<Outcome<std::expected<ServerAuthInfo, AuthFailure>>> discover_server(std::string query,
                                                                                      bool registering,
                                                                                      std::uint64_t generation);
// With `device_id`, signs that device in again (a session the homeserver stopped accepting). With
// `saved`, the sign-in opens that saved account's stores, however its name was typed.
QCoro::Task<Outcome<AuthResult>> sign_in(std::string homeserver, std::string username, std::string password,
                                         std::optional<std::string> device_id = std::nullopt,
                                         std::optional<SavedAccount> saved = std::nullopt);
// `requirements` only when the user accepted the server's policies.
QCoro::Task<Outcome<AuthResult>> register_account(std::string homeserver, std::string username, std::string password,
                                                  std::string token,
                                                  std::optional<RegistrationRequirements> requirements);

struct RestoreAnswer {
  std::uint64_t request = 0;
  std::string account_id;
  AccountList accounts;
  SessionHandle session;  // empty: no saved credential, the password is needed
};
// The outcome's generation is the request number. A cancelled restore answers nothing (an empty
// optional), and so does one that was superseded. `show_opening` runs (on this thread) once the
// saved session was read from the credential store and its stores are being opened.
QCoro::Task<Outcome<std::optional<std::expected<RestoreAnswer, AuthFailure>>>> restore_saved_account(
    std::string account_id, std::uint64_t request, std::shared_ptr<std::atomic<bool>> cancel,
    std::function<void()> show_opening = {});
// At process start, while the window's QML loads: restores that account ahead of the start's own
// restore, which then takes its answer instead of unlocking it a second time. Dropped (its session
// let go) when the start restores no account or another one.
void start_early_restore(std::string account_id);
void drop_early_restore();

struct SaveAnswer {
  SessionHandle session;
  std::optional<AccountList> accounts;  // the new list when the save succeeded
  std::optional<std::string> warning;
};
QCoro::Task<Outcome<SaveAnswer>> save_session(SessionHandle session);

// The session's next change of tokens (a refresh), with the changes that came meanwhile.
struct TokenNote {
  std::string cause;  // the latest one's
  // The refreshes waiting for this save before they use their tokens: they go on once these go.
  std::vector<std::shared_ptr<void>> refreshes;
};
// Waits for the next note; nothing once no more can come (the session is gone).
QCoro::Task<std::optional<TokenNote>> next_token_change(std::weak_ptr<matrix::SessionHandle> session);
// While the returned hold lives, each refresh of the session waits until its note is done with
// (next_token_change) before it uses the new tokens.
std::shared_ptr<void> listen_for_token_changes(const SessionHandle& session);
// Saves the tokens the session holds now (after `cause`), unless the window has left the session
// by the time the credential store is free; the warning is as for save_session.
QCoro::Task<Outcome<SaveAnswer>> save_current_session(SessionHandle session, std::string cause);
// The device of a session the homeserver stopped accepting but keeps (a soft logout), to sign in
// again on; nothing while the session is accepted, or once the homeserver deleted the device.
std::optional<std::string> rejected_session_device(const SessionHandle& session);

struct ForgetAnswer {
  std::string account_id;
  std::expected<AccountList, std::string> accounts;
};
QCoro::Task<Outcome<ForgetAnswer>> forget_account(std::string account_id);

// The account step of a transition, run for the current session: forget, switch (save and clear the
// active account) or sign out (drop the saved session). Stops the sync once the list is written.
// A sign-out for "Sign in again" names the device to sign in again on, kept with the account. A
// forget first resets the session's open search index (`search`), so nothing writes to it after its
// files and key are gone.
QCoro::Task<Outcome<std::expected<AccountList, std::string>>> leave_session(
    SessionHandle session, bool switching, bool forget, std::optional<std::string> sign_in_again_device = std::nullopt,
    ::tovren::search::SearchStoreHandle search = nullptr);
// Revokes the session on the homeserver. Runs after the root let go of it, so its outcome carries
// no session; the value is the failure text, none on success.
QCoro::Task<Outcome<std::optional<std::string>>> log_out(SessionHandle session);

// The server-text parser's complaint about `text`, none when it is a usable server.
std::optional<std::string> server_text_error(const std::string& text);
// The server name of a full Matrix ID; none for a plain name; the parser's text when it is invalid.
std::expected<std::optional<std::string>, std::string> user_id_server(const std::string& text);
// A typed invitee as a full Matrix ID: a bare name takes the server of `own_user_id`; the text for
// the user when it cannot be one.
std::expected<std::string, std::string> complete_user_id(const std::string& text, const std::string& own_user_id);
// The example server name of the hints.
std::string example_server_name();

// Whether another window or process has the saved account open: it holds the account's lock, or
// the lock of the account's Matrix store (taken first when a sign-in opens the store). A homeserver
// text that does not parse, or a lock that cannot be tested, is the error.
Result<bool> account_open_elsewhere(const std::filesystem::path& data_dir, const SavedAccount& account);

// Whether the window has left the session (signed out, switched or forgotten): a task that waited
// for the credential store then does nothing for it.
bool session_left(const SessionHandle& session);

// The session's own user id and its homeserver text.
std::string session_user_id(const SessionHandle& session);
std::string session_homeserver(const SessionHandle& session);
// Whether the session has end-to-end encryption (its store has a key); without it nothing can be
// sent into an encrypted room.
bool session_encrypts(const SessionHandle& session);
// The account identifier of the session's account (names its folders).
std::string session_account_id(const SessionHandle& session);

}  // namespace tovren::ui::port

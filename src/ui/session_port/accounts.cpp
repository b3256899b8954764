/*
 * Connects the window to the account and Matrix session code: its coroutines await that code and
 * turn results and errors into the UI's own types, wrapped in an Outcome. Work that reads or
 * writes the saved accounts runs under one credential store lock, held across the awaits. A
 * restore may start before the window asks for it; restore_saved_account then claims the running
 * one instead of starting another. Later, next_token_change reports new tokens and
 * save_current_session writes them, unless leave_session has meanwhile stopped the session under
 * the same lock.
 */
#include "ui/session_port/accounts.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <qcoro/qcorofuture.h>

#include <regex>
#include <variant>

#include <QtConcurrent/QtConcurrentRun>

#include "program/forget_account.h"
#include "search/index_store.h"
#include "accounts/identity.h"
#include "accounts/locks.h"
#include "accounts/saved_sessions.h"
#include "matrix/auth/session_flows.h"
#include "matrix/session/channel.h"
#include "matrix/session/session_handle.h"
#include "matrix/session/store.h"
#include "matrix/session/sync_control.h"
#include "base/logging.h"
#include "ui/test_seams.h"

namespace tovren::ui::port {

// One lock for the whole process, made on first use. Because its guard is kept across awaits, a
// read and the write that depends on it finish before another holder starts.
AsyncLock& credential_store_lock() {
  static AsyncLock lock;
  return lock;
}

namespace {

// The Matrix error code of the first text ("M_FORBIDDEN: ...") among the error's text and causes.
std::string errcode_of(const Error& error) {
  // Static, so the pattern is compiled once. It is anchored: "M_FORBIDDEN: no access" gives
  // "M_FORBIDDEN", while "Sign-in failed: M_FORBIDDEN" gives nothing, because the code has to
  // begin the text and be followed by a colon or the end.
  static const std::regex code("^(M_[A-Z_]+)(:|$)");
  std::smatch m;
  if (std::regex_search(error.text, m, code)) return m[1];
  // The causes are tried in their order and the first match wins. Without a match the code stays
  // empty.
  for (const auto& cause : error.causes) {
    if (std::regex_search(cause, m, code)) return m[1];
  }
  return {};
}

// Keeps the error in two forms: the full text and the top text alone. The Matrix code is worked
// out separately, so the UI need not parse either.
AuthFailure failure_of(const Error& error) {
  AuthFailure f;
  f.text = error.full_text();
  f.top_text = error.text;
  f.errcode = errcode_of(error);
  f.http_failure = error.request_failed;
  return f;
}

AuthFailure failure_of(const LockError& error) {
  // A lock error takes the ordinary path through its error text first; only the flag that the
  // account is in use is added to it.
  AuthFailure f = failure_of(lock_error_text(error));
  f.account_in_use = is_account_in_use(error);
  return f;
}

ServerAuthInfo to_ui(const matrix::ServerAuthInfo& info) {
  ServerAuthInfo out{info.homeserver, info.server_name, std::nullopt};
  // Without registration data from the server the field stays empty, which differs from
  // requirements that are present but list nothing.
  if (info.registration) {
    RegistrationRequirements req;
    for (const auto& p : info.registration->policies) req.policies.push_back({p.name, p.url});
    // The terms travel through the UI as JSON text, so its types need no JSON library;
    // register_account parses them back.
    if (info.registration->terms) req.terms = info.registration->terms->dump();
    req.token_required = info.registration->token_stage;
    out.registration = std::move(req);
  }
  return out;
}

AuthResult to_auth(matrix::SessionResult result) {
  if (!result) return std::unexpected(failure_of(result.error()));
  // The result was taken by value, so its session pointer can be moved out and no second owner
  // remains.
  return SignedIn{std::move(result->ptr)};
}

}  // namespace

QCoro::Task<Outcome<std::expected<ServerAuthInfo, AuthFailure>>> discover_server(std::string query,
                                                                                      bool registering,
                                                                                      std::uint64_t generation) {
  auto found = co_await matrix::discover_server(std::move(query), registering);
  std::expected<ServerAuthInfo, AuthFailure> value =
      found ? std::expected<ServerAuthInfo, AuthFailure>(to_ui(*found))
            : std::unexpected(failure_of(found.error()));
  // No session exists yet, hence the null pointer. The generation comes back unchanged, so the
  // caller can tell the answer to its latest query from that to an earlier one.
  co_return Outcome<std::expected<ServerAuthInfo, AuthFailure>>{nullptr, generation, std::move(value)};
}

QCoro::Task<Outcome<AuthResult>> sign_in(std::string homeserver, std::string username, std::string password,
                                         std::optional<std::string> device_id, std::optional<SavedAccount> saved) {
  std::optional<matrix::SavedStores> stores;
  // Signing in again to a saved account names its existing stores by identity and user; without a
  // saved account none are named.
  if (saved) stores = matrix::SavedStores{saved->store_identity, saved->user_id};
  auto signing_in = matrix::sign_in(std::move(homeserver), std::move(username), std::move(password), std::move(device_id),
                                    std::move(stores));
  auto result = co_await std::move(signing_in);
  co_return Outcome<AuthResult>{nullptr, 0, to_auth(std::move(result))};
}

QCoro::Task<Outcome<AuthResult>> register_account(std::string homeserver, std::string username, std::string password,
                                                  std::string token,
                                                  std::optional<RegistrationRequirements> requirements) {
  std::optional<nlohmann::json> terms;
  if (requirements && !requirements->terms.empty()) {
    // Parsing with exceptions turned off returns a discarded value for malformed text. That is
    // turned into no terms at all, so a discarded value never reaches sign_up.
    terms = nlohmann::json::parse(requirements->terms, nullptr, false);
    if (terms->is_discarded()) terms.reset();
  }
  std::optional<std::string> typed_token;
  // An empty field means that no token was typed, which sign_up is told as an absent value rather
  // than an empty one.
  if (!token.empty()) typed_token = std::move(token);
  auto result = co_await matrix::sign_up(std::move(homeserver), std::move(username), std::move(password),
                                         std::move(typed_token), std::move(terms));
  co_return Outcome<AuthResult>{nullptr, 0, to_auth(std::move(result))};
}

namespace {

using RestoreValue = std::optional<std::expected<RestoreAnswer, AuthFailure>>;

// A restore started at process start, and its answer once it came; whether it has reached the
// opening of the session's stores, and who is told when it does.
struct EarlyRestore {
  std::string account_id;
  // Signals only that the answer is there; the answer itself is in the value field, to be moved
  // out by whoever claimed the restore.
  QPromise<void> arrived;
  // Empty until the restore is done, and still empty afterwards if it had nothing to report, so
  // test arrived and not this field to learn whether it has finished.
  RestoreValue value;
  // Together with on_opening this covers both orders: if the opening came first the claimer sees
  // the flag, and if the claim came first the callback is called.
  bool opening = false;
  std::function<void()> on_opening;
};

std::shared_ptr<EarlyRestore>& early_restore() {
  static std::shared_ptr<EarlyRestore> early;
  return early;
}

// The early restore of that account, taken once; one of another account is let go.
std::shared_ptr<EarlyRestore> take_early_restore(const std::string& account_id) {
  // Moving out empties the shared slot, so a second call finds nothing. For another account only
  // this reference is dropped: a restore still running keeps its own through its completion
  // handler and finishes unobserved.
  std::shared_ptr<EarlyRestore> early = std::move(early_restore());
  if (early && early->account_id != account_id) early.reset();
  return early;
}

QCoro::Task<Outcome<RestoreValue>> restore_now(std::string account_id, std::uint64_t request,
                                              std::shared_ptr<std::atomic<bool>> cancel, std::function<void()> show_opening) {
  using Value = RestoreValue;
  // The lock comes before the first look at the cancel flag, since the wait for it may be long and
  // the request may be given up meanwhile.
  auto guard = co_await credential_store_lock().lock();
  if (cancel->load()) co_return Outcome<Value>{nullptr, request, std::nullopt};
  // Shares the flag by copying its pointer, so the restore can ask again between its own steps.
  auto still_current = [cancel] { return !cancel->load(); };
  auto result = co_await matrix::restore_saved_account(account_id, std::move(show_opening), still_current);
  // Checked once more, because the flag may have been set while the restore was finishing. The
  // result, with any session in it, is then let go with this frame.
  if (cancel->load()) co_return Outcome<Value>{nullptr, request, std::nullopt};
  if (!result) co_return Outcome<Value>{nullptr, request, Value(std::unexpected(failure_of(result.error())))};
  // The restore succeeded but has nothing to hand over. The caller sees the same empty value as
  // after a cancellation, not a failure.
  if (!*result) co_return Outcome<Value>{nullptr, request, std::nullopt};
  RestoreAnswer answer{request, account_id, std::move((*result)->accounts), nullptr};
  // The session may be missing although the account list is there; the answer then carries the
  // list with a null session.
  if ((*result)->session) answer.session = (*result)->session->ptr;
  co_return Outcome<Value>{nullptr, request, Value(std::move(answer))};
}

}  // namespace

void start_early_restore(std::string account_id) {
  auto early = std::make_shared<EarlyRestore>();
  early->account_id = account_id;
  // Started before it can be claimed, so that a future taken from it waits for finish().
  early->arrived.start();
  early_restore() = early;
  // A weak handle: the opening step is told to the start's own restore once it took this one.
  auto opening = [weak = std::weak_ptr<EarlyRestore>(early)] {
    auto held = weak.lock();
    if (!held) return;
    held->opening = true;
    if (held->on_opening) held->on_opening();
  };
  // Request 0 is a placeholder that restore_saved_account replaces when it claims the answer.
  // Nobody else holds this cancel flag, so the early restore always runs to its end and a
  // cancellation counts only at the claim.
  QCoro::connect(restore_now(std::move(account_id), 0, std::make_shared<std::atomic<bool>>(false), opening), qApp,
                 [early](Outcome<RestoreValue>&& outcome) {
                   // Stored before finish(), because finishing wakes the claimer, who reads the
                   // value at once.
                   early->value = std::move(outcome.value);
                   early->arrived.finish();
                 });
}

// Gives up the claim, not the work: a restore under way still completes, and its answer goes away
// with the last reference to it.
void drop_early_restore() { early_restore().reset(); }

bool early_restore_started() { return early_restore() != nullptr; }

// For callers that are not coroutines: waits in a nested event loop until the lock is free. The
// lock stays taken until the last copy of the returned pointer is gone, so its lifetime is the
// length of the hold.
std::shared_ptr<void> hold_credential_store() {
  auto held = std::make_shared<std::optional<matrix::AsyncMutex::Guard>>();
  // The pointer is passed as a parameter and not captured, so the coroutine frame owns a copy of
  // it whatever becomes of the lambda.
  QCoro::waitFor([](std::shared_ptr<std::optional<matrix::AsyncMutex::Guard>> into) -> QCoro::Task<void> {
    into->emplace(co_await credential_store_lock().lock());
  }(held));
  return held;
}

QCoro::Task<Outcome<RestoreValue>> restore_saved_account(std::string account_id, std::uint64_t request,
                                                         std::shared_ptr<std::atomic<bool>> cancel,
                                                         std::function<void()> show_opening) {
  // Claims the early restore if it is for this account; otherwise a restore of its own is started,
  // with this request's number and cancel flag.
  std::shared_ptr<EarlyRestore> early = take_early_restore(account_id);
  if (!early) {
    auto restoring = restore_now(std::move(account_id), request, std::move(cancel), std::move(show_opening));
    co_return co_await restoring;
  }
  // The early restore may have reached the opening already; else it tells when it does.
  if (early->opening && show_opening) show_opening();
  else early->on_opening = show_opening;
  // If the answer is already there the future is finished and the await below returns without
  // waiting.
  QFuture<void> arrived = early->arrived.future();
  co_await arrived;
  RestoreValue value = std::move(early->value);
  // As a restore of its own would, a cancelled one answers nothing and lets the session go.
  if (cancel->load()) co_return Outcome<RestoreValue>{nullptr, request, std::nullopt};
  // The early restore answered under request 0. With the caller's number in its place the answer
  // looks like one to this very request.
  if (value && *value) (*value)->request = request;
  co_return Outcome<RestoreValue>{nullptr, request, std::move(value)};
}

namespace {

std::string save_warning(const Error& e) {
  return "Session could not be saved securely: " + e.full_text() + ". You may need to sign in again next time.";
}

void log_save(const matrix::SessionHandle& session, const std::string& cause, const std::optional<std::string>& warning) {
  auto log = log_target("tovren::ui");
  const std::string user = matrix::session_user_id_string(session);
  const std::string device = matrix::session_device_id_string(session);
  if (warning) log->warn("session of {} on device {} not saved after {}: {}", user, device, cause, *warning);
  else log->debug("session of {} on device {} saved after {}", user, device, cause);
}

}  // namespace

QCoro::Task<Outcome<SaveAnswer>> save_session(SessionHandle session) {
  // Each path below sets either the account list or the warning, never both, so the caller can
  // tell success by the list.
  SaveAnswer answer{session, std::nullopt, std::nullopt};
  auto fail = [&](const Error& e) { answer.warning = save_warning(e); };
  {
    auto guard = co_await credential_store_lock().lock();
    auto dir = accounts_data_dir();
    // Each step runs only if the one before it succeeded, and the first failure becomes the
    // warning. Names declared in an earlier condition stay visible in the later branches, which is
    // how the last step can use the saved session. The migration comes first, so that the new
    // entry is written to a store already brought over.
    if (!dir) {
      fail(dir.error());
    } else if (auto migrated = co_await migrate_plaintext_session(*dir); !migrated) {
      fail(migrated.error());
    } else if (auto saved = matrix::saved_session_of(*session); !saved) {
      fail(saved.error());
    } else if (auto list = co_await tovren::save_session(*dir, *saved); !list) {
      fail(list.error());
    } else {
      answer.accounts = std::move(*list);
    }
  }
  log_save(*session, "signing in", answer.warning);
  co_return Outcome<SaveAnswer>{nullptr, 0, std::move(answer)};
}

QCoro::Task<std::optional<TokenNote>> next_token_change(std::weak_ptr<matrix::SessionHandle> session) {
  // The strong reference ends with this statement. Keeping it during the wait would hold the
  // session alive, and the notes would then never close.
  matrix::TokenChanges changes;
  if (auto held = session.lock()) changes = held->inboxes.token_changes;
  // No value is returned if the session is gone, has no notes, or its notes closed while waiting;
  // there is nothing more to listen for then.
  if (!changes) co_return std::nullopt;
  // Only the notes are held while waiting: they close once the session's client is gone.
  auto receiving = changes->receiver.receive();
  auto received = co_await std::move(receiving);
  if (!received.value) co_return std::nullopt;
  TokenNote note;
  note.cause = std::move(received.value->cause);
  if (received.value->wait) note.refreshes.push_back(std::move(received.value->wait));
  // Changes that queued up meanwhile are merged, so one save covers them. Three waiting changes
  // give one note with the cause of the third and the waits of each that has one.
  while (auto later = changes->receiver.try_receive()) {
    note.cause = std::move(later->cause);
    if (later->wait) note.refreshes.push_back(std::move(later->wait));
  }
  co_return note;
}

std::shared_ptr<void> listen_for_token_changes(const SessionHandle& session) {
  return session ? matrix::listen_for_token_changes(session->inboxes.token_changes) : nullptr;
}

QCoro::Task<Outcome<SaveAnswer>> save_current_session(SessionHandle session, std::string cause) {
  SaveAnswer answer{session, std::nullopt, std::nullopt};
  // Declared outside the locked block because the log line after it needs the answer too.
  bool left = false;
  {
    auto guard = co_await credential_store_lock().lock();
    // Read under the lock: of several changes close together the newest tokens are the ones written,
    // and a session the window left meanwhile (signed out, switched, forgotten) is not saved back.
    left = matrix::session_left(*session);
    auto dir = accounts_data_dir();
    if (left) {
      // Nothing to write.
    } else if (!dir) {
      answer.warning = save_warning(dir.error());
    } else if (auto saved = matrix::saved_session_of(*session); !saved) {
      answer.warning = save_warning(saved.error());
    } else if (auto list = co_await tovren::save_session(*dir, *saved); !list) {
      answer.warning = save_warning(list.error());
    } else {
      answer.accounts = std::move(*list);
    }
  }
  // A session already left was not written, so neither a save nor a failure is logged. Its answer
  // carries no accounts and no warning.
  if (!left) log_save(*session, cause, answer.warning);
  co_return Outcome<SaveAnswer>{session, 0, std::move(answer)};
}

std::optional<std::string> rejected_session_device(const SessionHandle& session) {
  if (!session) return std::nullopt;
  const auto& client = session->client.get();
  // Only a soft logout keeps the device on the homeserver; a session rejected for good had its device
  // deleted (elsewhere, or by a sign-out everywhere), and the next sign-in is a new device.
  if (client->session_state() != mx::SessionState::soft_logged_out) return std::nullopt;
  // An empty device id counts as none, so the next sign-in is not asked to reuse a nameless
  // device.
  std::string device = client->device_id();
  if (device.empty()) return std::nullopt;
  return device;
}

QCoro::Task<Outcome<ForgetAnswer>> forget_account(std::string account_id) {
  // Starts as a failure with no text; both branches below replace it.
  ForgetAnswer answer{account_id, std::unexpected(std::string())};
  auto guard = co_await credential_store_lock().lock();
  auto dir = accounts_data_dir();
  if (!dir) {
    answer.accounts = std::unexpected(dir.error().full_text());
  } else {
    auto list = co_await forget_account_data(*dir, account_id, true);
    if (list) answer.accounts = std::move(*list);
    else answer.accounts = std::unexpected(list.error().full_text());
  }
  co_return Outcome<ForgetAnswer>{nullptr, 0, std::move(answer)};
}

// Leaves a session in one of three ways: forgetting the account, switching away with its tokens
// kept, or signing out. Forgetting is tested first and so wins if both flags are set. On failure
// the session is neither stopped nor are its locks released, so it can go on as before.
QCoro::Task<Outcome<std::expected<AccountList, std::string>>> leave_session(
    SessionHandle session, bool switching, bool forget, std::optional<std::string> sign_in_again_device,
    ::tovren::search::SearchStoreHandle search) {
  using Value = std::expected<AccountList, std::string>;
  // Begins as a failure, so that stopping the session below depends on a branch having really
  // succeeded.
  Value value = std::unexpected(std::string());
  {
    auto guard = co_await credential_store_lock().lock();
    auto dir = accounts_data_dir();
    // Read here but judged later: forgetting works from the session's account id, so a session
    // that cannot be read for saving can still be forgotten.
    auto saved = matrix::saved_session_of(*session);
    Status search_reset;
    if (dir && forget && search) {
      // Closed and emptied before its files go: a write still on its way finds it closed.
      QFuture<Status> resetting = QtConcurrent::run([search] { return ::tovren::search::reset_search_store(*search); });
      // The reset runs on a worker thread, with its own copy of the store handle, and the event
      // loop goes on meanwhile. Its failure ends the work before any account data is removed.
      search_reset = co_await resetting;
    }
    if (!dir) {
      value = std::unexpected(dir.error().full_text());
    } else if (!search_reset) {
      value = std::unexpected(search_reset.error().full_text());
    } else if (forget) {
      auto list = co_await forget_account_data(*dir, matrix::session_account_id(*session), true);
      value = list ? Value(std::move(*list)) : Value(std::unexpected(list.error().full_text()));
    } else if (!saved) {
      value = std::unexpected(saved.error().full_text());
    } else if (switching) {
      // The tokens are saved before the active account is cleared. If the save fails the second
      // step is skipped; if both succeed, the list answered is the one from after the clearing.
      auto list = co_await tovren::save_session(*dir, *saved);
      if (list) list = co_await set_active_account(*dir, std::nullopt);
      value = list ? Value(std::move(*list)) : Value(std::unexpected(list.error().full_text()));
    } else {
      // Signing out passes false where forgetting passes true, and adds the device to sign in with
      // next time, if there is one.
      auto list = co_await forget_account_data(*dir, saved_account_from_session(*saved).id, false,
                                               std::move(sign_in_again_device));
      value = list ? Value(std::move(*list)) : Value(std::unexpected(list.error().full_text()));
    }
    // Stopped while the credential store is still held, so that a save of its tokens waiting for the
    // store finds the session left and writes nothing back.
    if (value) matrix::stop_sync(*session);
  }
  // After the credential lock is released and after the sync was told to stop; the session's own
  // locks are what keeps the account marked as in use.
  if (value) matrix::release_session_locks(*session);
  co_return Outcome<Value>{session, 0, std::move(value)};
}

QCoro::Task<Outcome<std::optional<std::string>>> log_out(SessionHandle session) {
  auto done = co_await matrix::log_out(session);
  // No value means that the logout went through; otherwise this is the text to show.
  std::optional<std::string> failure;
  if (!done) failure = done.error().full_text();
  co_return Outcome<std::optional<std::string>>{nullptr, 0, std::move(failure)};
}

// A null session counts as left, so callers need no check of their own.
bool session_left(const SessionHandle& session) { return !session || matrix::session_left(*session); }

Result<bool> account_open_elsewhere(const std::filesystem::path& data_dir, const SavedAccount& account) {
  return matrix::is_account_open_elsewhere(data_dir, account);
}

// This and the next accessor dereference the session, so it must not be null.
std::string session_user_id(const SessionHandle& session) { return matrix::session_user_id_string(*session); }
std::string session_homeserver(const SessionHandle& session) { return session->homeserver; }

}  // namespace tovren::ui::port

namespace tovren::ui::port {
// Accepts a null session, unlike the accessors above, and answers false for it as for a client
// without crypto.
bool session_encrypts(const SessionHandle& session) { return session && session->client.get()->crypto() != nullptr; }
std::string session_account_id(const SessionHandle& session) { return matrix::session_account_id(*session); }
}  // namespace tovren::ui::port

namespace tovren::ui::port {
std::optional<std::string> server_text_error(const std::string& text) {
  auto parsed = matrix::parse_homeserver_input(text);
  // The result is turned round for a form field: no value means the text can be used, and
  // otherwise it is the reason it cannot.
  if (parsed) return std::nullopt;
  return parsed.error().text;
}
std::expected<std::optional<std::string>, std::string> user_id_server(const std::string& text) {
  auto parsed = matrix::parse_user_id_input(text);
  if (!parsed) return std::unexpected(parsed.error().text);
  // On success the optional is passed on as parsed, so a caller has three cases to tell apart: an
  // error text, a server, and no server.
  return *parsed;
}
std::expected<std::string, std::string> complete_user_id(const std::string& text, const std::string& own_user_id) {
  auto completed = matrix::complete_user_id_input(text, own_user_id);
  if (!completed) return std::unexpected(completed.error().text);
  return *completed;
}
std::string example_server_name() { return matrix::example_server_name; }
}  // namespace tovren::ui::port

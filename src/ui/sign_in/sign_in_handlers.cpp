/*
 * Runs sign-in, registration, the restoring of saved accounts and the leaving of a session as a
 * chain of handlers on the root state. A handler checks its guards, changes the sign-in state and
 * starts a job, whose outcome comes back in a later update. A password sign-in goes through server
 * discovery, the request, the secure save and then activation, while a restored session is
 * activated directly. Discovery outcomes are matched by generation and restore outcomes by request
 * number, so late ones are dropped. Leaving saves the drafts, takes the account step, replaces the
 * session's state and, when signing out, revokes the session on the server last.
 */
#include "ui/sign_in/sign_in_handlers.h"


#include <QDesktopServices>
#include <QUrl>

#include <algorithm>
#include <string_view>

#include "base/short_texts.h"
#include "ui/draft_ui/send_pipeline.h"
#include "ui/session_start/session_start.h"
#include "ui/layers/layer_dismissal.h"
#include "ui/navigation/space_hierarchy_load.h"
#include "ui/app/root_access.h"
#include "ui/app/root_update.h"
#include "ui/session_port/accounts.h"
#include "ui/session_port/restore_progress.h"
#include "ui/sign_in/sign_in_snapshot.h"

namespace tovren::ui::sign_in {
namespace {

// The transition's own work: the drafts file, then the account step. Each answer is applied while
// the root still holds the session being left (a transition runs alone: the busy flag keeps a second
// one and every sign-in from starting).
QCoro::Task<> account_transition_task(RootLink root, SessionHandle session, std::shared_ptr<DraftStore> drafts,
                                      ::tovren::search::SearchStoreHandle search, bool switching, bool forget,
                                      std::optional<std::string> device) {
  // A failed drafts write ends the task before the account step, so the session stays in place and
  // the user can try again. Without a drafts store the account step runs directly.
  if (drafts) {
    Status saved = co_await draft_ui::save_drafts_async(drafts);
    if (!root) co_return;  // the window is gone: there is no account step to take for it
    if (!saved) {
      root.update([&](RootUpdate& u) {
        if (u.state.session == session) apply_drafts_flush_failure(u, saved.error());
      });
      co_return;
    }
  }
  auto leaving = port::leave_session(session, switching, forget, device, search);
  auto left = co_await std::move(leaving);
  root.update([&](RootUpdate& u) {
    // The session is compared again after the wait, so an outcome for a session the root no longer
    // holds changes nothing.
    if (u.state.session == session) apply_transition_result(u, std::move(left.value), switching, forget);
  });
}

// With no saved accounts the form shows whatever form_shown says, because there is no list to
// show. With accounts, the list shows until create mode or form_shown hides it.
bool list_step_visible(const RootState& state) {
  const SignInState& s = state.auth;
  return !s.create_mode && !state.saved_accounts.accounts.empty() && !s.form_shown;
}

// Creating an account needs a discovered server first, so create mode stays on this step until
// there is one; signing in comes here only when asked to. When this returns false in create mode,
// discovered holds a value, and submit_registration_form relies on that to read it.
bool server_step(const SignInState& s) { return s.change_server_step || (s.create_mode && !s.discovered); }

// The passwords are not part of this state, so a clearing is marked by raising the count, while
// the registration token is kept here and emptied directly. clear_session_state carries the count
// on instead of starting it over, so a new session does not bring an old number back.
void clear_secrets(SignInState& s) {
  ++s.secrets_cleared;
  s.registration_token.clear();
}

// Forgets the discovered server and disregards a running check.
void abandon_check(SignInState& s) {
  // A running check carries the generation it was started with, and apply_discovery_result drops
  // an answer whose number differs. That is why checking_server can be cleared at once, without
  // waiting for the job. The accepted policies were those of the discovered server, so they go
  // with it.
  ++s.generation;
  s.checking_server = false;
  s.discovered.reset();
  s.policies_accepted = false;
}

// Leaves the server, user name, registration token, busy flags and pending restore as they are;
// callers clear or cancel those themselves. It also clears form_shown, sign_in_started and the
// focus request, so a caller that wants them must set them after this call.
void reset_auth_state(SignInState& s) {
  s.query.clear();
  s.discovered.reset();
  s.error.reset();
  s.flagged_field.reset();
  s.in_use_account.reset();
  s.in_use_at_start = false;
  s.notice.reset();
  s.pending_removal.reset();
  s.stash.reset();
  ++s.generation;
  s.create_mode = s.form_shown = s.create_started_from_list = s.explicit_server = false;
  s.change_server_step = s.checking_server = s.details_expanded = s.token_field_shown = false;
  s.policies_accepted = s.sign_in_started = false;
  s.focus_request.reset();
}

// The pointer goes into the given list and holds only until that list is changed or replaced. Work
// that outlives the update must take a copy, as start_password_sign_in does.
const SavedAccount* find_account(const AccountList& list, const std::string& id) {
  for (const auto& a : list.accounts) {
    if (a.id == id) return &a;
  }
  return nullptr;
}

// The account left with "Sign in again", in this window or (its device kept with the saved account)
// before a quit; nothing when there is none.
std::optional<SignInAgain> left_to_sign_in_again(const RootState& state, const std::string& account_id) {
  // This window's own record wins. The saved entry counts only while the account has no session:
  // one that still has a session can be restored without a password, so it gives nothing here.
  const auto& again = state.auth.sign_in_again;
  if (again && again->account_id == account_id) return again;
  const SavedAccount* account = find_account(state.saved_accounts, account_id);
  if (!account || account->has_session || !account->sign_in_again_device) return std::nullopt;
  return SignInAgain{account->id, account->user_id, *account->sign_in_again_device};
}

// The localpart of a full user id ("@alice:server" gives "alice"); nothing for any other text.
std::optional<std::string_view> sign_in_localpart(std::string_view user_id) {
  // The first colon ends the name, so "@alice:server:8448" finds it at 6 and gives the five
  // characters "alice". A colon at 1, as in "@:server", would give an empty name and is refused.
  if (!user_id.starts_with('@')) return std::nullopt;
  const auto colon = user_id.find(':');
  if (colon == std::string_view::npos || colon == 1) return std::nullopt;
  return user_id.substr(1, colon - 1);
}

// The saved account a sign-in to `homeserver` as `typed` opens again, whichever way the name is
// spelled: a full user id is that account's user id; a plain name is its localpart (only when one
// account of the server has it). The name the account's stores were made under matches too, as it
// always did. Nothing for a new account.
const SavedAccount* saved_account_for_sign_in(const AccountList& list, const std::string& homeserver,
                                              const std::string& typed) {
  // An exact user id or store identity returns at once, even after localpart matches were counted.
  // Otherwise the count decides: with only "@alice:a" saved for this homeserver, "alice" gives
  // that account, but with "@alice:b" saved for the same homeserver too the count is 2 and nothing
  // is returned, so an ambiguous name does not open someone else's stores.
  const SavedAccount* by_localpart = nullptr;
  int localpart_matches = 0;
  for (const auto& a : list.accounts) {
    if (a.homeserver != homeserver) continue;
    if (a.user_id == typed || a.store_identity == typed) return &a;
    if (!typed.starts_with('@') && sign_in_localpart(a.user_id) == std::string_view(typed)) {
      by_localpart = &a;
      ++localpart_matches;
    }
  }
  return localpart_matches == 1 ? by_localpart : nullptr;
}

// The device to sign in again when the form names an account left with "Sign in again"; nothing for
// any other sign-in.
std::optional<std::string> sign_in_again_device(const RootState& state, const SavedAccount* account) {
  if (!account) return std::nullopt;
  if (auto left = left_to_sign_in_again(state, account->id)) return left->device_id;
  return std::nullopt;
}

}  // namespace

// The order of the checks matters. An account in use is reported before any code is looked at, and
// a failure with neither a code nor an HTTP failure shows its own text. M_FORBIDDEN while
// registering is answered before the general M_FORBIDDEN case, which speaks of a wrong password.
// Any code not listed falls through to the connection texts at the end.
std::string auth_error_text(const port::AuthFailure& f, bool registering, bool checking_server) {
  if (f.account_in_use) return in_use_text;
  const std::string& code = f.errcode;
  if (code.empty() && !f.http_failure) return f.top_text;
  if (code == "M_FORBIDDEN" && registering) {
    return checking_server ? "Registration is closed on this server. Choose another server, or sign in to an existing account."
                           : "Registration was not allowed. Check your registration token, or choose another server. You "
                             "can also sign in to an existing account.";
  }
  if (code == "M_FORBIDDEN" || code == "M_UNKNOWN_TOKEN") return "Sign-in was rejected. Check your username and password, and try again.";
  if (code == "M_INVALID_USERNAME") return "That username is not allowed on this server. Try a different username.";
  if (code == "M_LIMIT_EXCEEDED") return "Too many attempts. Wait a moment before trying again.";
  if (code == "M_USER_IN_USE") return "That username is already taken. Choose another username.";
  if (code == "M_WEAK_PASSWORD") return "The server requires a stronger password. Choose a longer password and try again.";
  return checking_server ? "Could not reach this Matrix server. Check the address and your connection, then try again."
                         : "Could not reach the server or complete the request. Check your connection and try again.";
}

// The error carries its field, which lets secret_edited remove it as soon as that field is edited.
// The notice goes too, so the two are not shown together.
void set_field_error(SignInState& s, Field field, std::string text) {
  s.error = AuthError{std::move(text), std::nullopt, field};
  s.flagged_field = field;
  s.notice.reset();
  s.focus_request = field;
}

// Also drops any earlier refusal for an account in use, so a caller reporting a new one must set
// in_use_account and in_use_at_start after this call. For an account in use the prefix is ignored
// and no details are kept, which is why report_account_in_use can pass an empty prefix.
void set_auth_error(RootState& state, const std::string& prefix, const port::AuthFailure& failure) {
  SignInState& s = state.auth;
  s.in_use_account.reset();
  s.in_use_at_start = false;
  if (failure.account_in_use) s.error = AuthError{in_use_text, std::nullopt, std::nullopt};
  else s.error = AuthError{prefix, failure.text, std::nullopt};
  s.details_expanded = false;
  s.notice.reset();
}

void report_account_in_use(RootState& state, const std::string& account_id) {
  port::AuthFailure in_use;
  in_use.account_in_use = true;
  set_auth_error(state, "", in_use);
  SignInState& s = state.auth;
  // Remembered so that apply_accounts_in_use can tell when this account is free again. Clearing
  // create_mode and form_shown below brings back the account list, as long as there are saved
  // accounts.
  s.in_use_account = account_id;
  s.create_mode = false;
  s.form_shown = false;
  s.create_started_from_list = false;
  s.focus_request.reset();
}

namespace {
// Errors that name a bad user name or a weak password are tied to that input: it gets the focus,
// the technical details are dropped, and editing it clears the error. The other errors stay
// general. Reading error below is valid because set_auth_error has just set it.
void set_submit_error(RootState& state, const port::AuthFailure& failure, bool registering) {
  set_auth_error(state, auth_error_text(failure, registering, false), failure);
  if (failure.account_in_use) return;
  std::optional<Field> field;
  if (failure.errcode == "M_INVALID_USERNAME" || failure.errcode == "M_USER_IN_USE") field = Field::Username;
  if (failure.errcode == "M_WEAK_PASSWORD") field = Field::Password;
  if (field) {
    state.auth.error->field = field;
    state.auth.error->details.reset();
    state.auth.focus_request = field;
  }
}

// A pending restore does not lock the inputs, so the user can turn to another sign-in while it
// runs. Handlers that begin one, such as start_server_discovery, cancel the restore first.
bool inputs_locked(const RootState& state) {
  return state.auth.busy || state.loading_saved_accounts || state.auth.checking_server;
}
}  // namespace

void set_input_text(RootUpdate& u, Field field, std::string text) {
  SignInState& s = u.state.auth;
  switch (field) {
    case Field::Server:
      if (text == s.server) return;  // the same text again keeps the check and the errors
      s.server = std::move(text);
      // What was discovered belongs to the old address, and a check still running for it must not
      // fill in the new one. The error is cleared whichever field it names, unlike for the other
      // inputs.
      abandon_check(s);
      s.error.reset();
      return;
    case Field::Username: s.username = std::move(text); break;
    case Field::Password:
    case Field::ConfirmPassword: break;  // held by their inputs
    case Field::RegistrationToken: s.registration_token = std::move(text); break;
  }
  secret_edited(u, field);
}

void secret_edited(RootUpdate& u, Field field) {
  SignInState& s = u.state.auth;
  // Only an error tied to this field goes. One without a field, such as a rejected sign-in, stays
  // while the user types.
  if (s.error && s.error->field == field) s.error.reset();
}

// The confirmation and token inputs belong to registration alone, so outside create mode Enter
// does nothing there. The other inputs share submit_sign_in_form, which passes on to registration
// by itself in create mode.
void enter_pressed(RootUpdate& u, Field field, TypedSecrets secrets) {
  if (field == Field::ConfirmPassword || field == Field::RegistrationToken) {
    if (u.state.auth.create_mode) submit_registration_form(u, std::move(secrets));
    return;
  }
  submit_sign_in_form(u, std::move(secrets));
}

void submit_sign_in_form(RootUpdate& u, TypedSecrets secrets) {
  RootState& state = u.state;
  SignInState& s = state.auth;
  if (list_step_visible(state) || inputs_locked(state)) return;
  // On the server step submitting only checks the server, and no password is passed along.
  // explicit_server records that the user chose this address, so a server named in a full user id
  // no longer overrides it.
  if (server_step(s)) {
    s.explicit_server = true;
    start_server_discovery(u, trimmed(s.server), std::nullopt);
    return;
  }
  if (s.create_mode) {
    submit_registration_form(u, std::move(secrets));
    return;
  }
  if (state.demo_mode) return;
  const std::string user = trimmed(s.username);
  if (user.empty()) return set_field_error(s, Field::Username, "Enter your username or full Matrix ID.");
  if (secrets.password.empty()) return set_field_error(s, Field::Password, "Enter your password.");
  std::optional<std::string> id_server;
  if (user.starts_with('@')) {
    auto parsed = port::user_id_server(user);
    if (!parsed) return set_field_error(s, Field::Username, parsed.error());
    id_server = *parsed;
  }
  // With "@alice:example.org" typed and "other.org" in the server field, the query is
  // "example.org" as long as the user has not chosen a server, and "other.org" once they have. A
  // plain "alice" has no server of its own and uses the field.
  const std::string query = s.explicit_server ? trimmed(s.server) : id_server.value_or(trimmed(s.server));
  s.sign_in_started = true;
  // An earlier discovery is used again only when it was made for this same query. Otherwise the
  // password travels with the discovery, and apply_discovery_result goes on to sign in with it.
  if (s.discovered && s.query == query) start_password_sign_in(u, std::move(secrets.password));
  else start_server_discovery(u, query, std::move(secrets.password));
}

void start_server_discovery(RootUpdate& u, std::string query, std::optional<std::string> then_sign_in) {
  RootState& state = u.state;
  SignInState& s = state.auth;
  if (state.demo_mode || s.busy || state.loading_saved_accounts || s.checking_server) return;
  if (auto complaint = port::server_text_error(query)) {
    set_field_error(s, Field::Server, *complaint);
    // The server field is on this step, so the step is opened to show the flagged input even when
    // the submit came from the user name and password form.
    s.change_server_step = true;
    return;
  }
  cancel_pending_restore(s);
  // Must come before checking_server is set, because it clears that flag, and before the job is
  // started, because the job takes the generation raised here.
  abandon_check(s);
  s.server = query;
  s.checking_server = true;
  s.error.reset();
  s.notice.reset();
  const bool registering = s.create_mode;
  u.start("discover_server", [query, registering, generation = s.generation] { return port::discover_server(query, registering, generation); },
          [query, registering, then_sign_in = std::move(then_sign_in)](RootUpdate& next, auto&& result, std::uint64_t generation) {
            apply_discovery_result(next, std::move(result), generation, query, registering, then_sign_in);
          });
}

void apply_discovery_result(RootUpdate& u, std::expected<ServerAuthInfo, port::AuthFailure> result,
                            std::uint64_t generation, std::string query, bool registering,
                            std::optional<std::string> then_sign_in) {
  SignInState& s = u.state.auth;
  // Checked before checking_server is cleared: a newer check may be running by now, and the flag
  // is then about that one.
  if (generation != s.generation) return;
  s.checking_server = false;
  if (!result) {
    // A failed check leads to the server step with no server discovered. The stash is kept, so
    // go_back can still return to the server that was in use before the change.
    s.change_server_step = true;
    set_auth_error(u.state, auth_error_text(result.error(), registering, true), result.error());
    return;
  }
  // The new server is accepted, so there is nothing to go back to. The query is stored with the
  // answer so that the next submit can tell whether this discovery still fits.
  s.stash.reset();
  s.discovered = std::move(*result);
  s.query = std::move(query);
  s.change_server_step = false;
  if (then_sign_in) start_password_sign_in(u, std::move(*then_sign_in));
  else s.focus_request = Field::Username;
}

void start_password_sign_in(RootUpdate& u, std::string password) {
  SignInState& s = u.state.auth;
  if (!s.discovered) return;
  cancel_pending_restore(s);
  s.error.reset();
  s.notice.reset();
  s.busy = true;
  // The password leaves the form with the request.
  ++s.secrets_cleared;
  const std::string user = trimmed(s.username);
  const SavedAccount* account = saved_account_for_sign_in(u.state.saved_accounts, s.discovered->homeserver, user);
  std::optional<std::string> device = sign_in_again_device(u.state, account);
  std::optional<SavedAccount> saved;
  // The account pointer goes into the saved list, which may be replaced while the request runs, so
  // the job gets its own copy. The device is filled only for an account left with "Sign in again";
  // any other sign-in passes none.
  if (account) saved = *account;
  u.start("sign_in",
          [homeserver = s.discovered->homeserver, user, password = std::move(password), device, saved] {
            return port::sign_in(homeserver, user, password, device, saved);
          },
          [](RootUpdate& next, port::AuthResult&& result, std::uint64_t) {
            apply_sign_in_result(next, std::move(result), false);
          });
}

void submit_registration_form(RootUpdate& u, TypedSecrets secrets) {
  RootState& state = u.state;
  SignInState& s = state.auth;
  if (state.demo_mode || inputs_locked(state)) return;
  if (server_step(s)) {
    s.explicit_server = true;
    start_server_discovery(u, trimmed(s.server), std::nullopt);
    return;
  }
  // A server without registration requirements offers nothing to submit, so the call ends
  // silently. The checks below follow in order and stop at the first failure, so one error shows
  // at a time.
  if (!s.discovered->registration) return;
  const RegistrationRequirements& req = *s.discovered->registration;
  const std::string user = trimmed(s.username);
  if (user.empty()) return set_field_error(s, Field::Username, "Choose a username.");
  // The server is already settled by the discovery, so "@alice" and "alice:server" are both
  // refused and only "alice" passes.
  if (user.starts_with('@') || user.find(':') != std::string::npos) {
    return set_field_error(s, Field::Username, "Enter just your username, without @ or the server name.");
  }
  if (secrets.password.empty()) return set_field_error(s, Field::Password, "Choose a password.");
  if (secrets.confirmation != secrets.password) return set_field_error(s, Field::ConfirmPassword, "The passwords do not match.");
  const std::string token = trimmed(s.registration_token);
  if (req.token_required && token.empty()) {
    return set_field_error(s, Field::RegistrationToken, "Enter the registration token from your server administrator.");
  }
  if (!req.policies.empty() && !s.policies_accepted) {
    // This error has no field, so it is set directly and not through set_field_error;
    // set_policies_accepted clears it.
    s.error = AuthError{"Read and accept the server policies to create your account.", std::nullopt, std::nullopt};
    s.notice.reset();
    return;
  }
  s.error.reset();
  s.notice.reset();
  s.busy = true;
  clear_secrets(s);
  std::optional<RegistrationRequirements> accepted;
  // The job gets a copy of the requirements the user agreed to, and nothing when nothing was
  // accepted, which is possible only if the server lists no policies.
  if (s.policies_accepted) accepted = req;
  u.start("register",
          [homeserver = s.discovered->homeserver, user, password = std::move(secrets.password), token, accepted] {
            return port::register_account(homeserver, user, password, token, accepted);
          },
          [](RootUpdate& next, port::AuthResult&& result, std::uint64_t) {
            apply_sign_in_result(next, std::move(result), true);
          });
}

void switch_auth_mode(RootUpdate& u, bool create) {
  RootState& state = u.state;
  SignInState& s = state.auth;
  if (s.busy) return;
  cancel_pending_restore(s);
  abandon_check(s);
  const bool was_create = s.create_mode;
  // Remembers where create mode was entered, for the way back. Entered from the list this is true,
  // and leaving create mode then sets form_shown to false and shows the list again; entered from
  // the sign-in form it is false, and leaving returns to that form. Choosing create again while
  // already in it keeps the first value.
  if (create && !was_create) s.create_started_from_list = !state.saved_accounts.accounts.empty() && !s.form_shown;
  s.create_mode = create;
  if (create) s.form_shown = true;
  else if (!was_create) s.form_shown = false;
  else s.form_shown = !s.create_started_from_list;
  s.change_server_step = false;
  s.stash.reset();
  s.error.reset();
  s.notice.reset();
  // Typed secrets are dropped only when the list takes over. Moving between the sign-in and create
  // forms keeps them.
  if (list_step_visible(state)) {
    clear_secrets(s);
    s.focus_request.reset();
  } else {
    s.focus_request = create ? Field::Server : Field::Username;
  }
}

void go_back(RootUpdate& u) {
  RootState& state = u.state;
  SignInState& s = state.auth;
  if (s.busy) return;
  // Read before anything changes: abandon_check and the reset of change_server_step below both
  // alter what server_step returns. Only busy stops going back, so a running server check can be
  // left this way.
  const bool was_server_step = server_step(s);
  if (was_server_step && s.stash) {
    AccountDetailsStash stash = std::move(*s.stash);
    s.stash.reset();
    s.query = std::move(stash.query);
    s.discovered = std::move(stash.discovered);
    s.explicit_server = stash.explicit_server;
    s.policies_accepted = stash.policies_accepted;
    // Only the generation is raised, to drop a check started on the server step. Calling
    // abandon_check here would also throw away the discovered server and accepted policies just
    // restored from the stash.
    ++s.generation;
    s.checking_server = false;
    s.change_server_step = false;
    s.server = std::move(stash.server_text);
    s.error.reset();
    s.focus_request = Field::Username;
    return;
  }
  abandon_check(s);
  s.error.reset();
  s.notice.reset();
  s.change_server_step = false;
  // Create mode is left through switch_auth_mode, which knows whether to return to the form or the
  // list. In sign-in mode, leaving the server step goes back to the form, and only the next step
  // back closes the form and clears the secrets.
  if (s.create_mode) return switch_auth_mode(u, false);
  if (was_server_step) {
    s.focus_request = Field::Username;
    return;
  }
  s.form_shown = false;
  s.create_started_from_list = false;
  clear_secrets(s);
}

void begin_change_server(RootUpdate& u) {
  SignInState& s = u.state.auth;
  if (inputs_locked(u.state)) return;
  // Taken before the server text is replaced below, so going back restores exactly what stood
  // there.
  s.stash = AccountDetailsStash{s.server, s.query, s.discovered, s.explicit_server, s.policies_accepted};
  s.change_server_step = true;
  // A server is suggested only while the user has neither chosen one nor tried to sign in. With
  // "@bob:example.org" as the user name, the field then starts as "example.org"; both tests are
  // needed, since the text may fail to parse or may name no server.
  if (!s.create_mode && !s.explicit_server && !s.sign_in_started) {
    if (auto id_server = port::user_id_server(trimmed(s.username)); id_server && *id_server) s.server = **id_server;
  }
  s.error.reset();
  s.focus_request = Field::Server;
}

void open_empty_sign_in_form(RootUpdate& u) {
  SignInState& s = u.state.auth;
  if (inputs_locked(u.state)) return;
  cancel_pending_restore(s);
  s.username.clear();
  clear_secrets(s);
  reset_auth_state(s);
  // Set after reset_auth_state, which clears both this and the focus request. The server text is
  // left as it was.
  s.form_shown = true;
  s.focus_request = Field::Username;
}

void prefill_saved_account_sign_in(RootUpdate& u, const std::string& account_id) {
  SignInState& s = u.state.auth;
  if (inputs_locked(u.state)) return;
  const SavedAccount* account = find_account(u.state.saved_accounts, account_id);
  if (!account) return;
  s.server = account->homeserver;
  // saved_account_for_sign_in also matches the store identity, so signing in with this prefilled
  // name opens the saved account again and does not count as a new one. explicit_server, set
  // below, keeps the sign-in on the account's own homeserver.
  s.username = account->store_identity;
  cancel_pending_restore(s);
  clear_secrets(s);
  abandon_check(s);
  s.create_mode = false;
  s.form_shown = true;
  s.explicit_server = true;
  s.change_server_step = false;
  s.error.reset();
  s.notice.reset();
  s.focus_request = Field::Password;
  if (auto again = left_to_sign_in_again(u.state, account_id)) {
    s.notice = "Enter your password to sign in again as " + again->user_id + " on this device (" + again->device_id + ").";
  }
}

void show_token_field(RootUpdate& u) {
  if (inputs_locked(u.state)) return;
  u.state.auth.token_field_shown = true;
  u.state.auth.focus_request = Field::RegistrationToken;
}

void set_policies_accepted(RootUpdate& u, bool accepted) {
  if (inputs_locked(u.state)) return;
  u.state.auth.policies_accepted = accepted;
  u.state.auth.error.reset();
}

void toggle_error_details(RootUpdate& u) { u.state.auth.details_expanded = !u.state.auth.details_expanded; }

void open_policy(RootUpdate& u, std::size_t index) {
  const auto& discovered = u.state.auth.discovered;
  if (!discovered || !discovered->registration || index >= discovered->registration->policies.size()) return;
  const QUrl url(QString::fromStdString(discovered->registration->policies[index].url), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) return;
  u.request(effect::OpenLink{url});
}

// A failure unlocks the form again. On success busy stays set through the save until
// activate_session clears it, so no second sign-in can start in between.
void apply_sign_in_result(RootUpdate& u, port::AuthResult result, bool registering) {
  SignInState& s = u.state.auth;
  if (!result) {
    s.busy = false;
    set_submit_error(u.state, result.error(), registering);
    return;
  }
  // The secure save comes first; the session goes live with its outcome.
  clear_secrets(s);
  u.state.status_text = "Saving your session securely…";
  u.start("save_session", [session = result->session] { return port::save_session(session); },
          [](RootUpdate& next, port::SaveAnswer&& answer, std::uint64_t) { apply_session_save_result(next, std::move(answer)); });
}

void apply_session_save_result(RootUpdate& u, port::SaveAnswer answer) {
  if (answer.accounts) u.state.saved_accounts = std::move(*answer.accounts);
  // The saved accounts are stored before this call because clear_session_state carries them over.
  // The warning must come after it: activation replaces the state and writes its own status text,
  // which would wipe the warning out. The session goes live even when the save gave a warning.
  activate_session(u, std::move(answer.session));
  if (answer.warning) {
    u.state.status_text = *answer.warning;
    u.state.pending_notice = *answer.warning;
  }
}

void apply_token_save_result(RootUpdate& u, port::SaveAnswer answer) {
  if (answer.accounts) u.state.saved_accounts = std::move(*answer.accounts);
  if (answer.warning) {
    u.state.status_text = *answer.warning;
    u.state.pending_notice = *answer.warning;
  }
}

// The old loops stop and the old state goes before anything of the new session is written.
// clear_session_state carries transition_busy and sign_in_again over, so both have to be reset
// here. state.session is set before the loops start, because they are handed nothing but the
// update.
void activate_session(RootUpdate& u, SessionHandle session) {
  RootState& state = u.state;
  stop_session_loops(state);
  clear_session_state(state);
  SignInState& s = state.auth;
  clear_secrets(s);
  s.busy = false;
  s.transition_busy = false;
  s.sign_in_again.reset();
  state.loading_saved_accounts = false;
  state.homeserver = port::session_homeserver(session);
  state.own_user_id = port::session_user_id(session);
  state.own_display_name.clear();
  state.own_avatar_url.reset();
  state.own_presence = MemberPresence::Unknown;
  state.status_text = "Connected; loading rooms...";
  state.encryption_off = !port::session_encrypts(session);
  state.session = std::move(session);
  start_session_loops(u);
  u.request(effect::ConnectSessionCalls{});
  u.start("load_own_profile", [session = state.session] { return port::load_own_profile(session); },
          [](RootUpdate& next, Result<port::OwnProfile>&& profile, std::uint64_t) { apply_own_profile(next, std::move(profile)); });
}

void apply_own_profile(RootUpdate& u, Result<port::OwnProfile> profile) {
  // A failed load is silent: the user id taken from the session stays, with the empty name and
  // unknown presence set at activation.
  if (!profile) return;
  RootState& state = u.state;
  if (!profile->user_id.empty()) state.own_user_id = std::move(profile->user_id);
  state.own_display_name = profile->display_name.value_or(std::string());
  state.own_avatar_url = std::move(profile->avatar_url);
  state.own_presence = profile->presence;
  if (state.own_avatar_url) {
    u.request(effect::DownloadAvatars{{QString::fromStdString(*state.own_avatar_url)}});
  }
}

void apply_saved_accounts_result(RootUpdate& u, Result<AccountList> list) {
  RootState& state = u.state;
  SignInState& s = state.auth;
  // Both flags are cleared first, because unlock_saved_account returns without doing anything
  // while either is set and the automatic restore below would not begin.
  s.busy = false;
  state.loading_saved_accounts = false;
  if (!list) {
    port::drop_early_restore();
    state.status_text = "Saved accounts unavailable: " + list.error().full_text();
    port::AuthFailure failure;
    failure.text = list.error().full_text();
    set_auth_error(state, "Saved accounts could not be loaded. You can still sign in below.", failure);
    s.focus_request = Field::Username;
    return;
  }
  const AccountList& l = *list;
  // Only a single saved account that is also the active one and still has a session is restored
  // without asking; two accounts, or one without a session, lead to the list. Worked out before
  // the move below, since l refers to the list that is moved from.
  const bool automatic = l.accounts.size() == 1 && l.active && l.accounts.front().has_session && l.accounts.front().id == *l.active;
  state.saved_accounts = std::move(*list);
  state.status_text = "Choose a saved account or sign in below";
  if (!automatic) port::drop_early_restore();
  if (automatic) unlock_saved_account(u, state.saved_accounts.accounts.front().id, true);
  else if (state.saved_accounts.accounts.empty()) s.focus_request = Field::Username;
}

// The shared flag tells the running job to stop, and clearing the entry makes apply_restore_result
// drop its outcome should it finish anyway. Returns whether there was a restore to cancel.
bool cancel_pending_restore(SignInState& s) {
  if (!s.pending_restore) return false;
  s.pending_restore->cancel->store(true);
  s.pending_restore.reset();
  return true;
}

void reconnect_account(RootUpdate& u, const std::string& account_id) {
  SignInState& s = u.state.auth;
  // Choosing the account that is already being restored cancels that restore. Choosing another one
  // replaces it, since both ways below cancel a pending restore first.
  if (s.pending_restore && s.pending_restore->account_id == account_id) {
    if (cancel_pending_restore(s)) u.state.status_text = "Reconnect canceled. Choose a saved account or sign in below.";
    return;
  }
  const SavedAccount* account = find_account(u.state.saved_accounts, account_id);
  if (!account) return;
  if (account->has_session) unlock_saved_account(u, account_id);
  else prefill_saved_account_sign_in(u, account_id);
}

void unlock_saved_account(RootUpdate& u, const std::string& account_id, bool at_start) {
  RootState& state = u.state;
  SignInState& s = state.auth;
  if (s.busy || s.transition_busy || state.loading_saved_accounts || state.session) return;
  if (s.forgetting_accounts.contains(account_id)) return;
  const SavedAccount* account = find_account(state.saved_accounts, account_id);
  if (!account) return;
  cancel_pending_restore(s);
  s.accounts_error.reset();
  // Clears the error, form and focus of the previous attempt. The server and user name are filled
  // in after it, so that if the restore fails the form is ready and only the password is missing.
  reset_auth_state(s);
  s.sign_in_started = true;
  s.server = account->homeserver;
  s.username = account->store_identity;
  clear_secrets(s);
  state.main_view = MainView::Home;
  // Each restore gets its own number, and clear_session_state keeps the counter, so a number is
  // not used again after a session change. If restore 3 is canceled and restore 4 is pending, an
  // outcome numbered 3 no longer matches and is ignored.
  const std::uint64_t request = ++s.restore_request_counter;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  s.pending_restore = PendingRestore{account_id, request, cancel, at_start};
  state.status_text = "Unlocking the saved session for " + account->user_id + "…";
  u.start("restore_saved_account",
          [account_id, request, cancel] {
            auto opening = [request] { port::RestoreProgress::instance()->announce_opening(request); };
            return port::restore_saved_account(account_id, request, cancel, opening);
          },
          [](RootUpdate& next, auto&& result, std::uint64_t generation) {
            apply_restore_result(next, std::move(result), generation);
          });
}

void show_restore_opening_store(RootUpdate& u, std::uint64_t request) {
  const std::optional<PendingRestore>& pending = u.state.auth.pending_restore;
  // A restore cancelled or replaced meanwhile says nothing.
  if (!pending || pending->request != request) return;
  u.state.status_text = "Opening the cached Matrix session…";
}

void apply_restore_result(RootUpdate& u, std::optional<std::expected<port::RestoreAnswer, port::AuthFailure>> result,
                          std::uint64_t request) {
  RootState& state = u.state;
  SignInState& s = state.auth;
  if (!result || !s.pending_restore || s.pending_restore->request != request) return;
  // Copied before the reset, which destroys the entry they are read from.
  const std::string account_id = s.pending_restore->account_id;
  const bool at_start = s.pending_restore->at_start;
  s.pending_restore.reset();
  if (!*result) {
    const port::AuthFailure& failure = result->error();
    if (failure.account_in_use) {
      state.accounts_open_elsewhere.insert(account_id);
      report_account_in_use(state, account_id);
      // Set after report_account_in_use, which clears it on the way. It lets apply_accounts_in_use
      // resume a restore that the start made by itself; one the user asked for is not resumed.
      s.in_use_at_start = at_start;
      return;
    }
    s.create_mode = false;
    s.form_shown = true;
    set_auth_error(state, "Your saved session could not be restored. Sign in again, or return to accounts to retry.", failure);
    s.focus_request = Field::Password;
    return;
  }
  port::RestoreAnswer answer = std::move(**result);
  state.saved_accounts = std::move(answer.accounts);
  // The account is still saved but has no session to open, so this is a request for the password
  // and not an error. The server and user name are already in the form from unlock_saved_account.
  if (!answer.session) {
    s.create_mode = false;
    s.form_shown = true;
    s.explicit_server = true;
    s.focus_request = Field::Password;
    s.notice = "Enter your password to sign in again.";
    return;
  }
  activate_session(u, std::move(answer.session));
}

void request_account_removal(RootUpdate& u, const std::string& account_id) {
  if (inputs_locked(u.state)) return;
  u.state.auth.pending_removal = account_id;
}

void cancel_account_removal(RootUpdate& u) { u.state.auth.pending_removal.reset(); }

void confirm_account_removal(RootUpdate& u, const std::string& account_id) {
  RootState& state = u.state;
  SignInState& s = state.auth;
  s.pending_removal.reset();
  if (s.busy || s.transition_busy || state.loading_saved_accounts || state.session) return;
  // The insert fails when this account is already being forgotten, so a second confirmation starts
  // no second job. While the id is in the set, unlock_saved_account refuses to restore the
  // account.
  if (!s.forgetting_accounts.insert(account_id).second) return;
  if (s.pending_restore && s.pending_restore->account_id == account_id) cancel_pending_restore(s);
  s.accounts_error.reset();
  // A restore still pending here is for another account, and its status text is left alone.
  if (!s.pending_restore) state.status_text = "Forgetting saved account…";
  u.start("forget_saved_account", [account_id] { return port::forget_account(account_id); },
          [](RootUpdate& next, port::ForgetAnswer&& answer, std::uint64_t) { apply_forget_result(next, std::move(answer)); });
}

void apply_forget_result(RootUpdate& u, port::ForgetAnswer answer) {
  RootState& state = u.state;
  SignInState& s = state.auth;
  // Done before the outcome is looked at, so that after a failure the account can be restored or
  // forgotten again.
  s.forgetting_accounts.erase(answer.account_id);
  if (!answer.accounts) {
    s.accounts_error = "Could not forget account: " + answer.accounts.error();
    return;
  }
  state.saved_accounts = std::move(*answer.accounts);
  if (s.sign_in_again && s.sign_in_again->account_id == answer.account_id) s.sign_in_again.reset();
  if (!state.session && !s.busy && !s.transition_busy && !s.pending_restore) state.status_text = "Account forgotten on this computer";
}

void apply_accounts_in_use(RootUpdate& u, const AccountList& checked, const std::set<std::string>& held,
                           const std::set<std::string>& free) {
  RootState& state = u.state;
  SignInState& s = state.auth;
  if (state.session || !list_step_visible(state) || inputs_locked(state) || s.pending_restore) return;
  // The check was made against an earlier list. If accounts have changed since, its answer is
  // dropped.
  if (state.saved_accounts != checked) return;
  // Starts from what was known, without accounts that are no longer saved, and then applies the
  // check. With A and B marked, A no longer saved, C held and B free, the result is C alone. An
  // account in neither set keeps its mark, because the check said nothing about it; one in both
  // counts as free, since the erase comes last.
  std::set<std::string> next;
  for (const auto& id : state.accounts_open_elsewhere) {
    if (find_account(state.saved_accounts, id)) next.insert(id);
  }
  for (const auto& a : state.saved_accounts.accounts) {
    if (held.contains(a.id)) next.insert(a.id);
    if (free.contains(a.id)) next.erase(a.id);
  }
  std::optional<std::string> resumed;
  if (s.in_use_account && !next.contains(*s.in_use_account)) {
    // The start's own restore, refused while the account was open elsewhere, goes on once it is
    // free, unless the user has moved on from the refusal meanwhile.
    if (s.in_use_at_start && s.error && s.error->message == in_use_text) resumed = s.in_use_account;
    s.in_use_account.reset();
    s.in_use_at_start = false;
    s.error.reset();
  }
  state.accounts_open_elsewhere = std::move(next);
  if (resumed) unlock_saved_account(u, *resumed);
}

bool advance_loading_phase(RootState& state, bool reduce_motion) {
  // The dots move for as long as the restoring screen shows: the saved accounts loading, then the
  // start's restore of the saved session.
  const bool restoring = screen_of(state) == Screen::Restoring;
  // The phase runs 0, 1, 2 and back to 0. With reduced motion it stands still, but the result
  // still tells whether the restoring screen shows, which does not depend on the motion setting.
  if (restoring && !reduce_motion) state.loading_phase = static_cast<std::uint8_t>((state.loading_phase + 1) % 3);
  return restoring;
}

void start_account_transition(RootUpdate& u, bool open_saved_accounts, bool forget,
                              std::optional<std::string> sign_in_again_device) {
  RootState& state = u.state;
  SignInState& s = state.auth;
  clear_closing_layers(state);  // pending exit animations of the old session do nothing
  // Who is typing in the open conversation is forgotten, and the own typing notice ends while the
  // session can still send it.
  state.typing.typing_members.clear();
  state.typing.typing_members_room.clear();
  if (state.typing.own_typing_room) u.request(effect::EndOwnTyping{*state.typing.own_typing_room});
  if (s.busy || s.transition_busy) return;
  if (!state.attachments_in_progress.empty()) {
    state.pending_notice = "Attachments are still being saved. Try switching accounts once copying finishes.";
    return;
  }
  if (!state.session) {
    state.main_view = MainView::Home;  // the main column's empty view
    return;
  }
  // Stays set until an outcome clears it: a failed drafts write, a failed account step, a finished
  // switch, or the server's answer when signing out. Until then no other transition, restore or
  // account removal can begin.
  s.transition_busy = true;
  state.status_text = open_saved_accounts ? "Opening saved accounts…" : "Signing out…";
  state.ptt.binding_recording = {};  // a half-recorded modifier goes with it
  state.call_video.share_picker_open = false;
  u.request(effect::EndDeviceTests{});
  // The composer's text joins the drafts store first (effects run in order); the task then writes the
  // drafts file before anything of the session is touched.
  u.request(effect::KeepComposerDraft{});
  u.request(effect::StartWork{"leave_session", [session = state.session, drafts = state.timeline.drafts.store,
                                                search = state.search_panel.store, open_saved_accounts, forget,
                                                device = std::move(sign_in_again_device)](RootLink root) {
    QCoro::connect(account_transition_task(root, session, drafts, search, open_saved_accounts, forget, device), root.context(),
                   [] {});
  }});
}

void apply_drafts_flush_failure(RootUpdate& u, const Error& error) {
  u.state.auth.transition_busy = false;
  u.state.timeline.drafts.error =
      "Could not save drafts before switching accounts: " + error.full_text() + ". Retry after checking local storage.";
}

void sign_in_again(RootUpdate& u) {
  RootState& state = u.state;
  // start_account_transition does not say whether it began, so the flags are compared before and
  // after. If a transition was already running, transition_busy is set afterwards as well, and
  // without this the account would be recorded for a transition that this call did not start.
  const bool was_busy = state.auth.busy || state.auth.transition_busy;
  std::optional<SignInAgain> again;
  if (auto device = port::rejected_session_device(state.session)) {
    again = SignInAgain{port::session_account_id(state.session), port::session_user_id(state.session), *device};
  }
  start_account_transition(u, false, false, again ? std::optional<std::string>(again->device_id) : std::nullopt);
  if (!was_busy && state.auth.transition_busy && again) state.auth.sign_in_again = std::move(again);
}

void apply_transition_result(RootUpdate& u, std::expected<AccountList, std::string> result, bool switching, bool forget) {
  RootState& state = u.state;
  if (!result) {
    // The session is still in place, so only the flag is cleared and the user can go on or try
    // again.
    state.auth.transition_busy = false;
    state.pending_notice = "Could not update saved accounts: " + result.error();
    // A forget may have reset the local search already: the panel starts over, its store closed.
    if (forget) {
      if (state.search_panel.store) state.search_panel.store->closed = true;
      state.search_panel = SearchPanelState{};
    }
    return;
  }
  // Held here because clear_session_state drops the root's own handle, while the call withdrawal
  // and the server sign-out still need the session.
  SessionHandle leaving = state.session;
  // Signing out revokes the session on the server only once its call is left: the withdrawal of
  // its call membership needs the session's access.
  std::function<void(RootUpdate&)> log_out;
  if (!switching) {
    log_out = [leaving](RootUpdate& next) {
      next.start("log_out", [leaving] { return port::log_out(leaving); },
                 [](RootUpdate& after, std::optional<std::string>&& failure, std::uint64_t) {
                   apply_server_sign_out(after, std::move(failure));
                 });
    };
  }
  if (leaving) {
    u.request(effect::DisconnectSessionCalls{log_out});
  } else if (log_out) {
    log_out(u);
  }
  // Stored before clear_session_state, which moves the list into the fresh state. The status text
  // must be written after it, or it would be lost with the old state.
  state.saved_accounts = std::move(*result);
  stop_session_loops(state);
  clear_session_state(state);
  SignInState& s = state.auth;
  // A switch is finished here. A sign-out stays busy until apply_server_sign_out, so no saved
  // account is opened while the session is still being revoked.
  s.transition_busy = !switching;
  if (forget) state.status_text = "Account forgotten on this computer. Choose another account or sign in.";
  else if (switching) state.status_text = "Choose an account to reconnect, or sign in to add another";
  else state.status_text = "Signing out of the server… Your connection details are saved.";
}

void apply_server_sign_out(RootUpdate& u, std::optional<std::string> failure) {
  // Cleared on failure too: the session is already gone from this window, and only the text tells
  // whether the server revoked it.
  u.state.auth.transition_busy = false;
  u.state.status_text = failure ? "Signed out locally; the server could not revoke this session: " + *failure
                                : "Signed out. Your server details are saved; enter your password to sign in again.";
}

void clear_session_state(RootState& state) {
  // Running hierarchy loads belong to the session going away: they stop before the state is replaced.
  abort_space_hierarchy_loads(state);
  // The search index of the session going away stops taking writes; its files and key stay.
  if (state.search_panel.store) state.search_panel.store->closed = true;
  // The state is built anew and only the fields named below are carried over; everything else
  // falls back to its default. A new field that must outlive a session therefore has to be added
  // here, while one that belongs to the session needs nothing.
  RootState fresh;
  fresh.demo_mode = state.demo_mode;
  fresh.loading_saved_accounts = false;
  fresh.loading_phase = state.loading_phase;
  fresh.saved_accounts = std::move(state.saved_accounts);
  fresh.accounts_open_elsewhere = std::move(state.accounts_open_elsewhere);
  fresh.settings = std::move(state.settings);
  fresh.settings_save_generation = state.settings_save_generation;
  fresh.ptt = std::move(state.ptt);
  fresh.ptt.binding_recording = {};  // an account switch ends a recording
  fresh.system_reduce_motion = state.system_reduce_motion;
  fresh.notification_action_sender = std::move(state.notification_action_sender);
  fresh.usage_report = std::move(state.usage_report);
  fresh.rail.update_available = state.rail.update_available;
  fresh.keyboard.window_active = state.keyboard.window_active;  // a fact of the window, not of the session
  // The discover page starts over, but its search text stays as typed; the raised generation drops
  // the outcomes still on their way.
  fresh.discover.pending_query = state.discover.pending_query;
  fresh.discover.discover_generation = state.discover.discover_generation + 1;
  // The form keeps the server and user name and its saved-account bookkeeping.
  SignInState& form = fresh.auth;
  const SignInState& old = state.auth;
  form.busy = false;
  form.server = old.server;
  form.username = old.username;
  form.secrets_cleared = old.secrets_cleared + 1;
  // Raised from the old value, not started over, so a server check begun before the change cannot
  // match the new form. With 7 before, the form continues at 8 and an answer carrying 7 is
  // dropped.
  form.generation = old.generation + 1;
  form.restore_request_counter = old.restore_request_counter;
  form.forgetting_accounts = old.forgetting_accounts;
  // Carried over because this function does not know whether the transition is done. Each caller
  // settles it afterwards: activate_session clears it, and apply_transition_result keeps it set
  // for a sign-out.
  form.transition_busy = old.transition_busy;
  form.sign_in_again = old.sign_in_again;
  // Assigned into the same object, so references to the root state held by the callers stay valid.
  state = std::move(fresh);
}

}  // namespace tovren::ui::sign_in

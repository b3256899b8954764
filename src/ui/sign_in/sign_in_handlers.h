// The sign-in screen's handlers and the account outcomes: free functions on one update step of
// the root. They change the state, queue the session-port requests and read nothing else.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "ui/app/root_update.h"
#include "ui/session_port/accounts.h"
#include "ui/session_port/profile.h"

namespace tovren::ui::sign_in {

inline constexpr const char* in_use_text =
    "This account is already open in another Tovren window. Close it there or choose a different account here.";

// The text the screen shows for a failed request.
std::string auth_error_text(const port::AuthFailure& failure, bool registering, bool checking_server);

// What the two password inputs hold when the user submits; the state keeps no copy.
struct TypedSecrets {
  std::string password;
  std::string confirmation;
};

// The form. The password inputs hold their own text, so only the others reach `set_input_text`;
// an edit of a password input reaches `secret_edited` without its text. Typing in a field clears
// the error shown under that field; another server text clears every error, drops a check still
// running and forgets what the previous server's check found (its registration flow).
void set_input_text(RootUpdate& u, Field field, std::string text);
void secret_edited(RootUpdate& u, Field field);
void submit_sign_in_form(RootUpdate& u, TypedSecrets secrets);
void submit_registration_form(RootUpdate& u, TypedSecrets secrets);
// Enter in an input: the server, username and password inputs submit; the others register in create mode.
void enter_pressed(RootUpdate& u, Field field, TypedSecrets secrets);
// Checks the server; with a password, signs in with it once the server is known.
void start_server_discovery(RootUpdate& u, std::string query, std::optional<std::string> then_sign_in);
void start_password_sign_in(RootUpdate& u, std::string password);
void switch_auth_mode(RootUpdate& u, bool create);
void go_back(RootUpdate& u);
void begin_change_server(RootUpdate& u);
void open_empty_sign_in_form(RootUpdate& u);
void prefill_saved_account_sign_in(RootUpdate& u, const std::string& account_id);
void show_token_field(RootUpdate& u);
void set_policies_accepted(RootUpdate& u, bool accepted);
void toggle_error_details(RootUpdate& u);
// Opens the listed policy's link, only when it is an http or https URL.
void open_policy(RootUpdate& u, std::size_t index);

void set_field_error(SignInState& s, Field field, std::string text);
void set_auth_error(RootState& state, const std::string& prefix, const port::AuthFailure& failure);
void report_account_in_use(RootState& state, const std::string& account_id);

// Outcomes.
void apply_discovery_result(RootUpdate& u, std::expected<ServerAuthInfo, port::AuthFailure> result,
                            std::uint64_t generation, std::string query, bool registering,
                            std::optional<std::string> then_sign_in);
void apply_sign_in_result(RootUpdate& u, port::AuthResult result, bool registering);
void apply_session_save_result(RootUpdate& u, port::SaveAnswer answer);
// A save after the session's tokens changed (a refresh): the saved list, or its warning shown as
// after signing in.
void apply_token_save_result(RootUpdate& u, port::SaveAnswer answer);
void activate_session(RootUpdate& u, SessionHandle session);
// The own profile read at activation: the user widget's name, avatar and presence. A failed read
// keeps what activation set.
void apply_own_profile(RootUpdate& u, Result<port::OwnProfile> profile);

// Saved accounts.
void apply_saved_accounts_result(RootUpdate& u, Result<AccountList> list);
void reconnect_account(RootUpdate& u, const std::string& account_id);
void unlock_saved_account(RootUpdate& u, const std::string& account_id, bool at_start = false);
void apply_restore_result(RootUpdate& u, std::optional<std::expected<port::RestoreAnswer, port::AuthFailure>> result,
                          std::uint64_t request);
// The restore of request `request` read its saved session and opens its stores: the status line
// says so, unless that restore was cancelled or replaced meanwhile.
void show_restore_opening_store(RootUpdate& u, std::uint64_t request);
// Whether a restore was running.
bool cancel_pending_restore(SignInState& s);
void request_account_removal(RootUpdate& u, const std::string& account_id);
void cancel_account_removal(RootUpdate& u);
void confirm_account_removal(RootUpdate& u, const std::string& account_id);
void apply_forget_result(RootUpdate& u, port::ForgetAnswer answer);
// The in-use poll's answer for the list it checked.
void apply_accounts_in_use(RootUpdate& u, const AccountList& checked, const std::set<std::string>& held,
                           const std::set<std::string>& free);
// One tick of the restoring indicator; answers whether the restoring screen still shows.
bool advance_loading_phase(RootState& state, bool reduce_motion);

// Account transitions: sign out (false) or open the saved accounts (true), optionally forgetting. A
// sign-out for "Sign in again" names the device the account keeps to sign in again on.
void start_account_transition(RootUpdate& u, bool open_saved_accounts, bool forget,
                              std::optional<std::string> sign_in_again_device = std::nullopt);
// "Sign in again" for a session the homeserver stopped accepting: signs it out here (not on the
// server) and keeps its device for the account's password form.
void sign_in_again(RootUpdate& u);
// The drafts could not be written before leaving the account: the transition stops, signed in.
void apply_drafts_flush_failure(RootUpdate& u, const Error& error);
void apply_transition_result(RootUpdate& u, std::expected<AccountList, std::string> result, bool switching, bool forget);
void apply_server_sign_out(RootUpdate& u, std::optional<std::string> failure);
// The root back to the signed-out state; the settings, the saved accounts and the workers stay.
void clear_session_state(RootState& state);

}  // namespace tovren::ui::sign_in
